#include "ui/setup/pages/groups/px_behav_groups.h"

PxBehav_Groups::PxBehav_Groups() : PxBehav_Setup("PxBehav_Groups", kSubscription) {}

PxBehav_Groups::~PxBehav_Groups() = default;
