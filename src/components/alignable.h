#pragma once
// A Qt control that can be docked in its parent with Align (see AlignLayout); the A family adds
// nothing else to the controls it is built on.

#include "components/alignlayout.h"

#include <type_traits>
#include <utility>

template <class Base> class TAlignable : public Base {
public:
    // Constrained so that it never stands in for a copy or move (widgets have neither).
    template <class... Args>
    requires std::is_constructible_v<Base, Args&&...>
    explicit TAlignable(Args&&... args) : Base(std::forward<Args>(args)...) {}

    TAlign Align() const { return AlignLayout::align(this); }
    void setAlign(TAlign align) { AlignLayout::setAlign(this, align); }
};
