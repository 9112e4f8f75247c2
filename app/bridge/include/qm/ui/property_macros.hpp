#pragma once
// Expansion macros shared by the UI singletons. Each singleton keeps its
// property list in ONE table macro (see bridge_tables.hpp, theme_table.hpp);
// these turn a table row into the Q_PROPERTY line, the change signal, the
// accessors and the storage, so no list is ever written out twice.
//
// Row shape: P(type, name, initial). moc expands these macros itself.

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <cmath>

namespace qm::ui {

// A value counts as changed unless it equals the old one. NaN always counts
// as changed; colours compare by their four 8-bit channels; images are equal
// when they share their data or hold the same pixels.
inline bool same_value(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a == b; }
inline bool same_value(const QColor& a, const QColor& b)
{
    return a.isValid() == b.isValid() && a.rgba() == b.rgba();
}
inline bool same_value(const QImage& a, const QImage& b)
{
    return a.cacheKey() == b.cacheKey() || a == b;
}
template <class T>
bool same_value(const T& a, const T& b) { return a == b; }

template <class T>
bool assign_if_changed(T& slot, const T& value)
{
    if (same_value(slot, value))
        return false;
    slot = value;
    return true;
}

} // namespace qm::ui

#define QM_PROP_Q(T, N, I) Q_PROPERTY(T N READ N WRITE set_##N NOTIFY N##_changed)
#define QM_PROP_SIGNAL(T, N, I) void N##_changed();
#define QM_PROP_FIELD(T, N, I) T N = I;
#define QM_PROP_ACCESS(T, N, I)                                                                    \
    T N() const { return m_values.N; }                                                             \
    void set_##N(const T& value)                                                                   \
    {                                                                                              \
        if (qm::ui::assign_if_changed(m_values.N, value))                                          \
            Q_EMIT N##_changed();                                                                  \
    }
