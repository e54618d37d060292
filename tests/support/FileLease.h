#pragma once

#include <QString>

/// Holds a write lease on a file: until release(), every other opening of
/// the file waits in the kernel, the way an open or a read waits on a
/// network share that has stalled. The lease is broken by the system only
/// after /proc/sys/fs/lease-break-time seconds (45 by default).
class FileLease
{
public:
    explicit FileLease(const QString &path);
    ~FileLease();
    FileLease(const FileLease &) = delete;
    FileLease &operator=(const FileLease &) = delete;

    /// False when the file system gives no leases (the test should skip).
    bool isHeld() const { return m_fd >= 0; }
    /// Lets the waiting openers go on.
    void release();

private:
    int m_fd = -1;
};
