#pragma once
// One running program per user: an exclusive flock on "sINgLe_oRvExTUL.lock" and, beside it,
// the local socket "sINgLe_oRvExTUL.sock" on which the holder takes the one request a later
// start sends: raise the main window. Both live in $XDG_RUNTIME_DIR, else in a folder of ours
// (mode 0700) in the temporary folder. The kernel drops the lock when the holder dies.
#include "platform/win32/Win32Thread.h"

#include <functional>
#include <memory>
#include <string>

class InstanceLock {
public:
    enum class Result { Holder, Other, Failed };

    // folder: where the lock and the socket live; empty for the default folder.
    explicit InstanceLock(std::string folder = "");
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock without waiting. Other: another process holds it. Failed: the folder or
    // the lock file could not be made or is not ours (Error() says why).
    Result Acquire();
    // The later start: sends the raise request to the holder's socket, waiting a little for a
    // holder that has not bound it yet; false when nothing took it.
    bool SendRaise() const;
    // The holder: removes a stale socket, binds a new one (owner only) and serves it on a
    // thread of its own; onRaise runs there for each raise request, anything else is ignored.
    bool Serve(std::function<void()> onRaise);
    // Stops serving and removes the socket; the lock stays held.
    void StopServing();
    // Stops serving, removes the socket and releases the lock.
    void Release();

    const std::string& Folder() const { return m_folder; }
    const std::string& Error() const { return m_error; }
    std::string LockPath() const { return m_folder + "/sINgLe_oRvExTUL.lock"; }
    std::string SocketPath() const { return m_folder + "/sINgLe_oRvExTUL.sock"; }

    // $XDG_RUNTIME_DIR when it is an absolute path, else "<temporary folder>/tul-<uid>".
    static std::string DefaultFolder();

private:
    bool MakeFolder();
    void ServeLoop();
    void Answer(int client);

    std::string m_folder;
    std::string m_error;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::function<void()> m_onRaise;
    std::unique_ptr<Win32Thread> m_thread;
};
