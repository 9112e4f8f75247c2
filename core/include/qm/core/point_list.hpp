#pragma once
// A mark's points with value semantics, shared between copies until one of
// them changes: every undo step holds a copy of all slides, and copying each
// stroke's points would make a gesture's start cost as much as the project.
// Reading never copies; any non-const access first takes a private copy when
// another holder shares the points.
#include "qm/core/point.hpp"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace qm::core {

class PointList {
public:
    using value_type = Point;
    using size_type = std::size_t;
    using iterator = std::vector<Point>::iterator;
    using const_iterator = std::vector<Point>::const_iterator;

    PointList() = default;
    PointList(std::initializer_list<Point> points) { assign(std::vector<Point>(points)); }
    PointList(std::vector<Point> points) { assign(std::move(points)); }  // NOLINT: a list is its points
    PointList& operator=(std::vector<Point> points)
    {
        assign(std::move(points));
        return *this;
    }
    PointList& operator=(std::initializer_list<Point> points)
    {
        assign(std::vector<Point>(points));
        return *this;
    }

    // The points as a vector, for reading.
    const std::vector<Point>& view() const { return d_ ? *d_ : no_points(); }
    operator const std::vector<Point>&() const { return view(); }  // NOLINT: reads like the vector it was

    size_type size() const { return d_ ? d_->size() : 0; }
    bool empty() const { return size() == 0; }
    const Point& operator[](size_type i) const { return (*d_)[i]; }
    const Point& front() const { return d_->front(); }
    const Point& back() const { return d_->back(); }
    const_iterator begin() const { return view().begin(); }
    const_iterator end() const { return view().end(); }

    Point& operator[](size_type i) { return own()[i]; }
    Point& front() { return own().front(); }
    Point& back() { return own().back(); }
    iterator begin() { return own().begin(); }
    iterator end() { return own().end(); }
    void push_back(const Point& p) { own().push_back(p); }
    void reserve(size_type n) { own().reserve(n); }
    void clear() { d_.reset(); }
    void assign(size_type n, const Point& p) { assign(std::vector<Point>(n, p)); }
    void assign(std::vector<Point> points)
    {
        if (points.empty())
            d_.reset();
        else
            d_ = std::make_shared<std::vector<Point>>(std::move(points));
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        const auto at = first - view().begin();
        const auto n = last - first;
        auto& v = own();
        return v.erase(v.begin() + at, v.begin() + at + n);
    }

    // The vector itself, for changing; private to this list from then on.
    std::vector<Point>& own()
    {
        if (!d_)
            d_ = std::make_shared<std::vector<Point>>();
        else if (d_.use_count() > 1)
            d_ = std::make_shared<std::vector<Point>>(*d_);
        return *d_;
    }

    // Whether two lists share one vector (copies that neither changed since).
    bool shares_with(const PointList& other) const { return d_ && d_ == other.d_; }

private:
    static const std::vector<Point>& no_points()
    {
        static const std::vector<Point> none;
        return none;
    }
    std::shared_ptr<std::vector<Point>> d_;
};

} // namespace qm::core
