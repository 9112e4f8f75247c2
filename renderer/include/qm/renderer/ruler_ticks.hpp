#pragma once
// RulerTicks: every tick of one ruler, drawn by one item. Tick i stands at
// value (i + 1) x minor_step output pixels, mapped onto `length` screen pixels
// for `output_size`; values that are multiples of `major_step` are major
// ticks (7 px, `major_color`), the others minor (4 px, `minor_color`). Both
// reach the ruler's edge next to the slide (24 px thick). Rectangle nodes only,
// so every scene-graph back end draws it; at most `max_ticks` ticks.

#include <QColor>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace qm::renderer {

class RulerTicks : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int count READ count WRITE set_count NOTIFY ticks_changed)
  Q_PROPERTY(int minor_step READ minor_step WRITE set_minor_step NOTIFY ticks_changed)
  Q_PROPERTY(int major_step READ major_step WRITE set_major_step NOTIFY ticks_changed)
  Q_PROPERTY(int output_size READ output_size WRITE set_output_size NOTIFY ticks_changed)
  Q_PROPERTY(qreal length READ length WRITE set_length NOTIFY ticks_changed)
  Q_PROPERTY(bool vertical READ vertical WRITE set_vertical NOTIFY ticks_changed)
  Q_PROPERTY(QColor major_color READ major_color WRITE set_major_color NOTIFY ticks_changed)
  Q_PROPERTY(QColor minor_color READ minor_color WRITE set_minor_color NOTIFY ticks_changed)
  // Ticks actually drawn: count capped to 0 .. max_ticks.
  Q_PROPERTY(int drawn_count READ drawn_count NOTIFY ticks_changed)

public:
  static constexpr int max_ticks = 4096;

  explicit RulerTicks(QQuickItem* parent = nullptr);

  int count() const { return count_; }
  void set_count(int v);
  int minor_step() const { return minor_step_; }
  void set_minor_step(int v);
  int major_step() const { return major_step_; }
  void set_major_step(int v);
  int output_size() const { return output_size_; }
  void set_output_size(int v);
  qreal length() const { return length_; }
  void set_length(qreal v);
  bool vertical() const { return vertical_; }
  void set_vertical(bool v);
  QColor major_color() const { return major_color_; }
  void set_major_color(const QColor& c);
  QColor minor_color() const { return minor_color_; }
  void set_minor_color(const QColor& c);
  int drawn_count() const;

  struct Tick {
    QRectF rect;
    bool major = false;
  };
  // Tick i's rectangle in the ruler's coordinates.
  Tick tick(int i) const;
  Q_INVOKABLE QRectF tick_rect(int i) const { return tick(i).rect; }
  Q_INVOKABLE bool tick_major(int i) const { return tick(i).major; }

signals:
  void ticks_changed();

protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
  template <class T>
  void change(T& field, const T& value);
  int count_ = 0, minor_step_ = 24, major_step_ = 240, output_size_ = 1920;
  qreal length_ = 0;
  bool vertical_ = false;
  QColor major_color_ = Qt::black, minor_color_ = Qt::gray;
};

}  // namespace qm::renderer
