#pragma once
// A small tmpfs of its own mounted on a folder for one test, so that writes run out of room;
// unmounted when it goes. Mounting needs root.
#include <string>
#include <sys/mount.h>

class SmallFileSystem {
public:
    // size in the mount option's form ("16k").
    SmallFileSystem(std::string folder, const std::string& size)
        : m_folder(std::move(folder)), m_mounted(::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) {}
    ~SmallFileSystem() {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted;
};
