#pragma once
// The messages posted to the windows of the UI thread, and those sent to them from other threads,
// in one queue in the order they came. Each message wakes the Qt loop once and each wake-up runs
// the oldest message, so every loop that runs, nested modal loops included, dispatches them.
//
// Modal loops as the dialog manager runs them: once EndDialog has ended the innermost modal loop,
// no message of any window runs until its DoModal has returned to its caller; what was queued
// meanwhile runs afterwards, in its order, from the loop that called DoModal.
#include "platform/mfc/WinStyles.h"

#include <QObject>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CWnd;

struct PostedMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class UiMessageQueue : public QObject {
public:
    static UiMessageQueue& Instance();

    // A window takes messages from Open until Close; Close drops what is queued for it (senders
    // waiting get 0).
    void Open(CWnd* wnd);
    void Close(CWnd* wnd);
    // False when the window does not take messages.
    bool Post(CWnd* wnd, const PostedMessage& msg);
    // From a thread other than the UI thread: waits until the UI thread ran the message; 0 when
    // the window does not take messages or is closed before.
    LRESULT SendFromThread(CWnd* wnd, const PostedMessage& msg);

    // The window's queued posted messages with ids first..last, oldest first.
    std::vector<PostedMessage> Remove(CWnd* wnd, UINT first, UINT last);
    bool Peek(CWnd* wnd, PostedMessage* out, UINT first, UINT last, bool remove);
    std::size_t Count(const CWnd* wnd) const;

    // The modal loops on the UI thread: EnterModal before a dialog's loop runs, EndModal when
    // EndDialog ends it, LeaveModal once the loop has returned.
    int EnterModal();
    void EndModal(int loop);
    void LeaveModal(int loop);
    // True while the innermost modal loop is ended: nothing is dispatched, timers included.
    bool Held() const { return !m_loops.empty() && m_loops.back(); }
    // Holds every message back, as an ended modal loop does, until Release.
    int Hold() {
        const int hold = EnterModal();
        EndModal(hold);
        return hold;
    }
    void Release(int hold) { LeaveModal(hold); }

protected:
    void customEvent(QEvent* event) override;

private:
    struct SendSlot;
    struct Item {
        CWnd* wnd;
        PostedMessage msg;
        std::shared_ptr<SendSlot> slot;  // set for a message sent from another thread
    };

    UiMessageQueue();
    // Call with m_lock held.
    bool Queue(CWnd* wnd, const PostedMessage& msg, std::shared_ptr<SendSlot> slot);
    void Wake();

    mutable std::mutex m_lock;
    std::deque<Item> m_items;
    std::set<CWnd*> m_open;
    // UI thread only: one flag per running modal loop, innermost last (true once ended), and the
    // wake-ups that arrived while held.
    std::vector<bool> m_loops;
    int m_held = 0;
};
