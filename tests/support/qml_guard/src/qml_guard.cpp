#include "qm/qml_guard/qml_guard.hpp"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <utility>

namespace qm::qml_guard {

bool take_expected(const QString& text);

namespace {

std::recursive_mutex state_mutex;
QtMessageHandler below_guard = nullptr; // what was installed before the guard
bool installed = false;
ExpectedQmlWarning* innermost_expectation = nullptr;
MessageTap* innermost_tap = nullptr;

int severity(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return 0;
    case QtInfoMsg: return 1;
    case QtWarningMsg: return 2;
    case QtCriticalMsg: return 3;
    case QtFatalMsg: return 4;
    }
    return 2;
}

void guard(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (is_qml_warning(type, context, text) && !take_expected(text)) {
        QString where;
        if (context.file)
            where = QStringLiteral(" (%1:%2)").arg(QString::fromUtf8(context.file)).arg(context.line);
        ADD_FAILURE() << "QML warning [" << (context.category ? context.category : "") << "]"
                      << where.toStdString() << ": " << text.toStdString();
    }
    if (below_guard)
        below_guard(type, context, text);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// Puts the guard back at the start of every case, so that a case that left a
// handler of its own behind cannot blind the ones after it.
class Reinstall : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { install(); }
};

} // namespace

bool take_expected(const QString& text)
{
    std::lock_guard lock(state_mutex);
    for (auto* e = innermost_expectation; e; e = e->outer_)
        if (text.contains(e->text_)) {
            ++e->seen_;
            return true;
        }
    return false;
}

void install()
{
    std::lock_guard lock(state_mutex);
    if (!installed) {
        installed = true;
        below_guard = qInstallMessageHandler(guard);
        ::testing::UnitTest::GetInstance()->listeners().Append(new Reinstall);
        return;
    }
    // Only the guard or a tap (which passes on to what it found) may be the
    // current handler; anything else replaced the chain and is dropped.
    const QtMessageHandler current = qInstallMessageHandler(guard);
    if (current != guard && !(innermost_tap && current == &MessageTap::handle))
        return;
    qInstallMessageHandler(current);
}

bool is_qml_warning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (severity(type) < severity(QtWarningMsg))
        return false;
    const QLatin1StringView category(context.category ? context.category : "");
    if (category == QLatin1String("qml") || category == QLatin1String("js") ||
        category.startsWith(QLatin1String("qt.qml")))
        return true;
    if (context.file && QLatin1StringView(context.file).endsWith(QLatin1String(".qml")))
        return true;
    // The engine prints its errors as "<url>.qml:<line>[:<column>]: <text>",
    // and its component loader as "QQmlComponent: ...".
    static const QRegularExpression location(QStringLiteral("\\.qml:\\d+"));
    return text.startsWith(QLatin1String("QQml")) || text.startsWith(QLatin1String("<Unknown File>:")) ||
           location.match(text).hasMatch();
}

ExpectedQmlWarning::ExpectedQmlWarning(QString text) : text_(std::move(text))
{
    std::lock_guard lock(state_mutex);
    outer_ = std::exchange(innermost_expectation, this);
}

ExpectedQmlWarning::~ExpectedQmlWarning()
{
    {
        std::lock_guard lock(state_mutex);
        // Expectations end in the reverse order they began (they are scoped).
        innermost_expectation = outer_;
    }
    EXPECT_GT(seen_, 0) << "the expected QML warning \"" << text_.toStdString() << "\" never came";
}

int ExpectedQmlWarning::seen() const
{
    std::lock_guard lock(state_mutex);
    return seen_;
}

MessageTap::MessageTap(QtMsgType least) : least_(least)
{
    std::lock_guard lock(state_mutex);
    // A tap made before the test application sits above the guard, never
    // below it, so that putting its predecessor back keeps the guard.
    install();
    outer_ = std::exchange(innermost_tap, this);
    previous_ = qInstallMessageHandler(&MessageTap::handle);
}

MessageTap::~MessageTap()
{
    std::lock_guard lock(state_mutex);
    innermost_tap = outer_;
    qInstallMessageHandler(previous_);
}

void MessageTap::handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    QtMessageHandler next = nullptr;
    {
        std::lock_guard lock(state_mutex);
        // Every tap in the chain sees the message; the innermost hands it on
        // through the others to the handler below them.
        for (auto* tap = innermost_tap; tap; tap = tap->outer_) {
            if (severity(type) >= severity(tap->least_)) {
                std::lock_guard lines_lock(tap->mutex_);
                tap->lines_.append({type, text});
            }
            if (!tap->outer_)
                next = tap->previous_;
        }
    }
    if (next)
        next(type, context, text);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

QStringList MessageTap::lines() const
{
    std::lock_guard lock(mutex_);
    QStringList texts;
    for (const auto& [type, text] : lines_)
        texts << text;
    return texts;
}

QStringList MessageTap::lines_of(QtMsgType wanted) const
{
    std::lock_guard lock(mutex_);
    QStringList texts;
    for (const auto& [type, text] : lines_)
        if (type == wanted)
            texts << text;
    return texts;
}

void MessageTap::clear()
{
    std::lock_guard lock(mutex_);
    lines_.clear();
}

} // namespace qm::qml_guard
