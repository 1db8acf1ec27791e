// SPDX-License-Identifier: MIT
// What the Win32 window tells assistive technology (Narrator, NVDA, JAWS)
// beyond what the system's controls tell by themselves: names and
// descriptions of controls, set as Microsoft Active Accessibility
// annotations (IAccPropServices), which UI Automation passes on; a live
// region, whose change the screen reader reads out without a keystroke.
#pragma once

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <oleacc.h>

#include <string>

class AccessibleAnnotations {
  public:
    // Asks the system for its annotation service; without one (COM not
    // there, or a system without it) every call does nothing.
    AccessibleAnnotations();
    ~AccessibleAnnotations();
    AccessibleAnnotations(const AccessibleAnnotations &) = delete;
    AccessibleAnnotations &operator=(const AccessibleAnnotations &) = delete;

    void SetName(HWND control, const std::wstring &name);
    // An empty description takes the annotation away.
    void SetDescription(HWND control, const std::wstring &description);
    // Makes `control` a polite live region: a change told by
    // TellLiveRegionChanged is read once the reader is done speaking.
    void MakeLiveRegion(HWND control);
    // Takes every annotation of `control` away, before it is destroyed.
    void Clear(HWND control);

  private:
    IAccPropServices *services_ = nullptr;
    bool comStarted_ = false;
};

// Tells assistive technology that the live region `control` changed: UI
// Automation's LiveRegionChanged, through the system's event.
void TellLiveRegionChanged(HWND control);
