// Guards for device contexts and drawing objects: each takes what it guards when it is made
// and gives it back when it goes out of scope, so that no path out of a drawing function,
// an early return included, leaves a context unreleased, an object selected or a font alive.
#pragma once

#include "platform/winapi.h"

// What the two guards of a window's device context share: the window, the context, and
// reading as the context (null when Windows gave none).
class WindowDcGuard {
 public:
  WindowDcGuard(const WindowDcGuard&) = delete;
  WindowDcGuard& operator=(const WindowDcGuard&) = delete;
  operator HDC() const { return mDc; }

 protected:
  explicit WindowDcGuard(HWND window) : mWindow(window), mDc(nullptr) {}
  ~WindowDcGuard() = default;

  HWND mWindow;
  HDC mDc;
};

// A window's device context from GetDC, released to the same window at the end of the scope.
class ScopedWindowDc : public WindowDcGuard {
 public:
  explicit ScopedWindowDc(HWND window) : WindowDcGuard(window) { mDc = GetDC(window); }
  ~ScopedWindowDc() {
    if (mDc != nullptr) ReleaseDC(mWindow, mDc);
  }
};

// One WM_PAINT's drawing between BeginPaint and EndPaint. EndPaint follows every BeginPaint,
// as Windows asks, even one that gave no context: it is what validates the window.
class ScopedPaint : public WindowDcGuard {
 public:
  explicit ScopedPaint(HWND window) : WindowDcGuard(window), mState() {
    mDc = BeginPaint(window, &mState);
  }
  ~ScopedPaint() { EndPaint(mWindow, &mState); }
  // What needs painting, in client coordinates: the update region's bounding rectangle.
  const RECT& area() const { return mState.rcPaint; }

 private:
  PAINTSTRUCT mState;
};

// An object selected into a device context for the scope; the object it replaced is selected
// again at the end, so that the context never ends holding the caller's object and the
// object can be deleted. Made after its context's guard, it ends before it.
class ScopedSelectObject {
 public:
  ScopedSelectObject(HDC dc, HGDIOBJ object) : mDc(dc), mOld(SelectObject(dc, object)) {}
  ~ScopedSelectObject() {
    if (mOld != nullptr) SelectObject(mDc, mOld);
  }
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

 private:
  HDC mDc;
  HGDIOBJ mOld;
};

// A drawing object this code created (a font, a brush) and deletes: on reset and at the end
// of its owner. It reads as the handle, so that it is passed wherever the handle goes.
template <typename Handle>
class OwnedGdiObject {
 public:
  OwnedGdiObject() = default;
  explicit OwnedGdiObject(Handle handle) : mHandle(handle) {}
  ~OwnedGdiObject() { reset(); }
  OwnedGdiObject(const OwnedGdiObject&) = delete;
  OwnedGdiObject& operator=(const OwnedGdiObject&) = delete;

  // Deletes the object held, if any, and holds handle (which may be null) instead.
  void reset(Handle handle = nullptr) {
    if (mHandle != nullptr) DeleteObject(mHandle);
    mHandle = handle;
  }

  operator Handle() const { return mHandle; }

 private:
  Handle mHandle = nullptr;
};
