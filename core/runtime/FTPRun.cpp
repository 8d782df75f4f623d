/*
 * Carries out a firmware upgrade over FTP as a small step machine: step 0 waits for the set reply,
 * step 1 uploads the image, and step 2 repeats the inherited reboot tracking until the task stops.
 * A failure in the first two steps stops the task and marks the device with an error. In either
 * case Run ends in Finish, which hands the block back. The block must carry a device.
 */
#include "core/runtime/FTPRun.h"

#include "core/device/ovDevice.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovAppCore.h"
#include "platform/inet/FtpUpload.h"
#include "platform/win32/Format.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"

#include <cstring>

namespace {
// 8-bit text without CR, LF or "..".
std::optional<std::string> SafePart(const std::wstring& part) {
    // Line breaks could end an FTP command early and start another, and \"..\" could lead out of
    // the intended folder. Text that does not fit Latin-1 is refused as well.
    std::optional<std::string> bytes = text::ToLatin1(part);
    if (!bytes || bytes->find_first_of("\r\n") != std::string::npos || bytes->find("..") != std::string::npos)
        return std::nullopt;
    return bytes;
}

std::string IPv4Text(DWORD wire) {
    BYTE b[4];
    // Copies the bytes in memory order, because the address is kept in network order: on
    // little-endian Windows 0x04030201 gives b = {1, 2, 3, 4}.
    std::memcpy(b, &wire, 4);
    return FormatA("%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}
} // namespace

FTPRun::FTPRun(ovCoreFactory* factory, CMSGCmdBlk* block) : RebootRun(factory, block) {
    SetType(RUN_FTP);
}

int FTPRun::NextStep() {
    // Returns the step before the increment: calls from 0 return 0, 1, 2, 2 and so on, so tracking
    // repeats.
    return m_nStep < 2 ? m_nStep++ : m_nStep;
}

std::optional<FTPRun::Target> FTPRun::CheckTarget(const UpgradeSource& source, DWORD deviceIPv4) {
    std::optional<std::string> host = SafePart(source.host);
    std::optional<std::string> folder = SafePart(source.folder);
    std::optional<std::string> file = SafePart(source.file);
    if (!host || !folder || !file || file->empty())
        return std::nullopt;
    // The host is compared as text, so it must be written exactly as IPv4Text prints it; a host
    // name or leading zeros are refused. The all-ones address is never accepted as a target.
    if (deviceIPv4 == 0xFFFFFFFF || *host != IPv4Text(deviceIPv4))
        return std::nullopt;
    if (source.port == 0 || source.port > 65535)
        return std::nullopt;
    return Target{*host, *folder, *file, static_cast<unsigned>(source.port)};
}

void FTPRun::Fail() {
    // Stop makes the loop in Run end without advancing the step, and Finish still runs.
    Stop();
    Device()->SetCmdState(CMDSTATE_ERROR);
}

void FTPRun::Run() {
    m_dwStartTick = GetTickCount();
    m_nStep = 0;
    while (!IsStopped()) {
        if (m_nStep == 0) {
            // False means that no packet came. A reply that put the device in an error state has
            // already stopped the task inside AwaitSetReply.
            if (!AwaitSetReply())
                Fail();
        } else if (m_nStep == FTP_STATE_TRANSFER) {
            Transfer();
        } else {
            TrackingPass();
        }
        if (!IsStopped())
            NextStep();
    }
    Finish(kFinalState);
}

void FTPRun::Transfer() {
    Sleep(1);
    ovDevice* device = Device();
    const std::optional<Target> target = CheckTarget(*device->GetUpgradeSource(), device->GetIPv4Address());
    if (!target) {
        TulLog(0,
               L"FTP_STATE_TRANSFER: upgrade source is not the device's own address or names an unsafe path");
        Fail();
        return;
    }
    FtpUpload ftp;
    FtpUpload::Options options;
    // Lets a stop request from another thread interrupt the transfer, which otherwise blocks this
    // task.
    options.cancelled = [this] { return IsStopped(); };
    std::wstring password = device->GetPassword();
    // The password goes out as Latin-1 when it can be expressed that way, and as UTF-8 otherwise.
    const bool connected = ftp.Open(target->host, target->port, "admin",
                                    text::ToLatin1(password).value_or(text::ToUtf8(password)), options);
    if (!connected) {
        TulLog(2, L"open FTP connection failed, exception = %S", ftp.GetErrorText().substr(0, 260));
        Fail();
        return;
    }
    std::string current;
    bool ok = ftp.GetCurrentDirectory(&current);
    if (ok) {
        // A failed directory change is only logged; the result of PutFile decides whether the
        // upload succeeded.
        if (!target->folder.empty()) {
            const bool changed = ftp.SetCurrentDirectory(target->folder);
            TulLog(2, L"FTP SetCurrentDirectory Result = %d, error code = %d", changed ? 1 : 0,
                   static_cast<int>(ftp.GetLastError()));
        }
        ok = ftp.PutFile(text::ToUtf8(device->GetFwFile()), target->file);
        TulLog(2, L"FTP PutFile Result = %d, error code = %d", ok ? 1 : 0,
               static_cast<int>(ftp.GetLastError()));
    }
    if (!ok)
        Fail();
    ftp.Close();
    // The deadline counts from the start of Run, so the wait for the set reply and the upload both
    // use it up. Progress is reported only if the task goes on to tracking.
    CheckDeadline(GetTickCount() - m_dwStartTick);
    if (!IsStopped())
        NotifyProgress();
}
