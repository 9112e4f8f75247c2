#pragma once
// The one application object of the exports tests' process: the jobs post
// their results to it.
#include <QCoreApplication>

namespace qm::exports::test {

inline QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "exports_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

} // namespace qm::exports::test
