#pragma once
// A tiny tmpfs for full-disk tests. Mounting needs root: elsewhere the test
// skips with a message (GTEST_SKIP in the caller when !ok()).
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace Test {

class SmallDisk {
public:
    explicit SmallDisk(int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool ok() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.path() + u'/' + name; }
    // Why there is no disk (for the skip message).
    QString why() const { return m_why; }
    // Fills what is left of the disk with one file.
    void fill() const;
    // Remounts the disk read-only (root cannot write to it either).
    bool makeReadOnly() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};

} // namespace Test
