#include "ui/setup/pages/intro/px_behav_intro.h"

PxBehav_Intro::PxBehav_Intro() : PxBehav_Setup("PxBehav_Intro", kSubscription) {}

PxBehav_Intro::~PxBehav_Intro() = default;
