#pragma once
// A certificate authority made at test time and one server certificate it
// signed for the marketplace host names (PEM files in a temporary folder that
// lives as long as the process). Made once per process.
#include <QString>
#include <QStringList>

namespace Test {

struct TestCa {
    QString caCertFile;
    QString serverCertFile;
    QString serverKeyFile;
    bool ok = false;
};

// The host names the server certificate covers.
QStringList testCertHosts();
const TestCa &testCa();
// A second, unrelated authority with its own server certificate for the same
// names: someone else's mirror.
const TestCa &otherTestCa();

} // namespace Test
