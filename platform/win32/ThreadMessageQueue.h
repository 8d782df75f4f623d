#pragma once
// Thread messages: every thread has a queue others post to by thread id. A thread started
// with Win32Thread has its queue before its body runs; any other thread gets one on its
// first GetThreadMessage or PeekThreadMessage.
#include "platform/win32/WinTypes.h"

struct MSG {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// FALSE when no thread with that id has a queue.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Takes the oldest message of the current thread's queue, waiting up to timeoutMs
// (INFINITE: no limit). FALSE on time-out.
BOOL GetThreadMessage(MSG* msg, DWORD timeoutMs);
// Takes the oldest message if there is one; FALSE otherwise. Never waits.
BOOL PeekThreadMessage(MSG* msg);
// Never 0; not reused while the process runs.
DWORD GetCurrentThreadId();

namespace threadqueue {

// For Win32Thread: reserves an id and makes its queue before the thread exists.
DWORD CreateForNewThread();
// Runs on the new thread before its body: it takes that id and queue.
void AttachCurrent(DWORD threadId);
// Runs on the thread after its body: posts to it fail from now on.
void DetachCurrent();
// Drops a queue whose thread never started.
void Discard(DWORD threadId);

} // namespace threadqueue
