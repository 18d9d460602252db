#include "ui/dialog/pxhtm_dialog.h"

PxHtm_Dialog::PxHtm_Dialog(UINT flags, HWND parent, std::shared_ptr<PxHostServices> host_services)
    : CDialog(kTemplateId), PxHtm_Base(std::move(host_services)), m_StyleFlags(flags), m_Parent(parent) {}

PxHtm_Dialog::~PxHtm_Dialog() = default;
