#include "ui/setup/pages/outro/px_behav_outro.h"

PxBehav_Outro::PxBehav_Outro() : PxBehav_Setup("PxBehav_Outro", kSubscription) {}

PxBehav_Outro::~PxBehav_Outro() = default;
