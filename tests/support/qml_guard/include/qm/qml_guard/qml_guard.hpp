#pragma once
// Turns every warning of the QML engine into a failure of the running test:
// binding loops, writes to read-only properties, TypeError and ReferenceError,
// components that fail to load. The test applications install it when they
// are made; a test that provokes a warning on purpose declares it with
// ExpectedQmlWarning, and a test that needs the messages itself listens with a
// MessageTap, which passes every message on so the guard keeps seeing them.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <utility>

namespace qm::qml_guard {

// Makes the guard the process's message handler, in front of the one found
// there; once per process, later calls only put it back if a test displaced it.
void install();

// True for a warning (or worse) from the QML engine: categories "qml", "js"
// and "qt.qml.*", or a message that names a .qml location.
bool is_qml_warning(QtMsgType type, const QMessageLogContext& context, const QString& text);

// While alive, QML warnings whose text contains `text` are accepted instead of
// failing the test; when it goes, it fails the test if none came.
class ExpectedQmlWarning {
public:
    explicit ExpectedQmlWarning(QString text);
    ~ExpectedQmlWarning();
    ExpectedQmlWarning(const ExpectedQmlWarning&) = delete;
    ExpectedQmlWarning& operator=(const ExpectedQmlWarning&) = delete;

    // How many matching warnings came so far.
    int seen() const;

private:
    friend bool take_expected(const QString& text);
    QString text_;
    int seen_ = 0;
    ExpectedQmlWarning* outer_ = nullptr;
};

// While alive, keeps the text of every message of at least `least` (debug
// lines included by default) and passes each on to the handler it found;
// puts that handler back when it goes.
class MessageTap {
public:
    explicit MessageTap(QtMsgType least = QtDebugMsg);
    ~MessageTap();
    MessageTap(const MessageTap&) = delete;
    MessageTap& operator=(const MessageTap&) = delete;

    // The texts kept so far, or only those of one type.
    QStringList lines() const;
    QStringList lines_of(QtMsgType type) const;
    void clear();

    // The handler a tap installs.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

private:
    QtMsgType least_;
    QtMessageHandler previous_ = nullptr;
    MessageTap* outer_ = nullptr;
    mutable std::mutex mutex_;
    QList<std::pair<QtMsgType, QString>> lines_;
};

} // namespace qm::qml_guard
