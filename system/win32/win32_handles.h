// Owners of Windows handles and COM pointers: each releases what it holds when it goes out
// of scope, so an exception between opening and closing leaks nothing.
#pragma once

#include <windows.h>

#include <objbase.h>
#include <shtypes.h>

#include <type_traits>
#include <utility>

namespace fl {

// Owns one handle of type T and gives it to Close once. Kernel handles use both null and
// INVALID_HANDLE_VALUE for failure, so neither is ever closed.
template <typename T, auto Close>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T h) : h_(h) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : h_(std::exchange(other.h_, T{})) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(std::exchange(other.h_, T{}));
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  T get() const { return h_; }
  bool valid() const {
    if constexpr (std::is_same_v<T, HANDLE>) {
      if (h_ == INVALID_HANDLE_VALUE) return false;
    }
    return h_ != T{};
  }
  explicit operator bool() const { return valid(); }
  // For the out-parameters of the calls that open one.
  T* put() {
    reset();
    return &h_;
  }
  void reset(T h = T{}) {
    if (valid()) Close(h_);
    h_ = h;
  }

 private:
  T h_{};
};

// A kernel handle (process, thread, job, pipe, file, snapshot, token).
using UniqueHandle = Owned<HANDLE, &CloseHandle>;
// A FindFirstFileW search.
using FindHandle = Owned<HANDLE, &FindClose>;
// A shell item identifier list.
using ItemIdList = Owned<LPITEMIDLIST, &CoTaskMemFree>;
// A buffer the system allocated for the caller (FormatMessageW and the like).
using LocalMemory = Owned<HLOCAL, &LocalFree>;
// An open registry key.
using RegKeyHandle = Owned<HKEY, &RegCloseKey>;
// A memory device context.
using MemoryDc = Owned<HDC, &DeleteDC>;
// A GDI object (font, brush, bitmap, pen). It must not be selected into a device context
// when its owner goes.
template <typename T>
using GdiObject = Owned<T, &DeleteObject>;
using FontHandle = GdiObject<HFONT>;
using BrushHandle = GdiObject<HBRUSH>;
using BitmapHandle = GdiObject<HBITMAP>;

// A COM interface pointer, released once.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For the out-parameters of CoCreateInstance and QueryInterface.
  void** out() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }
  T** put() {
    reset();
    return &p_;
  }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace fl
