// SPDX-License-Identifier: MIT
#include "accessibility.h"

#include <objbase.h>

namespace {

// The identifiers, as the system's headers define them (written out here
// so that no GUID library is needed).
constexpr GUID kAccPropServices{0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID kIAccPropServices{
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr GUID kName{0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};
constexpr GUID kDescription{0x4d48dfe4, 0xbd3f, 0x491f, {0xa6, 0x48, 0x49, 0x2d, 0x6f, 0x20, 0xc5, 0x88}};
// UI Automation's LiveSetting property, which an annotation may carry.
constexpr GUID kLiveSetting{0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG kPolite = 1;
constexpr DWORD kLiveRegionChanged = 0x8019; // EVENT_OBJECT_LIVEREGIONCHANGED

} // namespace

AccessibleAnnotations::AccessibleAnnotations() {
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    comStarted_ = SUCCEEDED(started);
    void *services = nullptr;
    if (SUCCEEDED(
            CoCreateInstance(kAccPropServices, nullptr, CLSCTX_INPROC_SERVER, kIAccPropServices, &services)))
        services_ = static_cast<IAccPropServices *>(services);
}

AccessibleAnnotations::~AccessibleAnnotations() {
    if (services_)
        services_->Release();
    if (comStarted_)
        CoUninitialize();
}

void AccessibleAnnotations::SetName(HWND control, const std::wstring &name) {
    if (services_)
        services_->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kName,
                                  name.c_str());
}

void AccessibleAnnotations::SetDescription(HWND control, const std::wstring &description) {
    if (!services_)
        return;
    if (description.empty())
        services_->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &kDescription, 1);
    else
        services_->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kDescription,
                                  description.c_str());
}

void AccessibleAnnotations::MakeLiveRegion(HWND control) {
    if (!services_)
        return;
    VARIANT polite;
    VariantInit(&polite);
    polite.vt = VT_I4;
    polite.lVal = kPolite;
    services_->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kLiveSetting, polite);
}

void AccessibleAnnotations::Clear(HWND control) {
    if (!services_)
        return;
    const MSAAPROPID all[] = {kName, kDescription, kLiveSetting};
    services_->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, all, 3);
}

void TellLiveRegionChanged(HWND control) {
    NotifyWinEvent(kLiveRegionChanged, control, OBJID_CLIENT, CHILDID_SELF);
}
