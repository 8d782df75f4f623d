#pragma once
// What the operation dialog tests share: device records made to order, the main window as a
// recording window that the dialogs send and post to, and reading the warning boxes they show.
#include "core/device/ovDevice.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovMessages.h"
#include "platform/mfc/CWnd.h"
#include "platform/widgetkit/CGdiPlusBitmapResource.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

namespace optest {

struct DeviceSpec {
    int n = 1;  // last MAC byte
    std::string model = "OAP-300";
    DWORD ip = kIPv4Unknown;  // network order
    std::wstring password{};
    std::vector<odp_type_t> tlvs{};
    DWORD type = 2;
    DWORD apMode = 1;
    DWORD skyvane = 1;
    DWORD acDiscovery = 1;
};

inline DWORD Ip(int a, int b, int c, int d) {
    return static_cast<DWORD>(a) | static_cast<DWORD>(b) << 8 | static_cast<DWORD>(c) << 16 | static_cast<DWORD>(d) << 24;
}

inline std::unique_ptr<ovDevice> MakeDevice(const DeviceSpec& s) {
    const BYTE mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, static_cast<BYTE>(s.n)};
    auto d = std::make_unique<ovDevice>(mac, mac);
    d->SetModel(s.model);
    d->SetIPv4Address(s.ip);
    d->SetPassword(s.password);
    d->SetNewPassword(s.password);
    d->SetDeviceType(s.type);
    d->SetApMode(s.apMode);
    d->SetSkyvane(s.skyvane);
    d->SetAcDiscovery(s.acDiscovery);
    for (odp_type_t t : s.tlvs) d->AddSupportedType(t);
    return d;
}

struct Message {
    UINT msg;
    ovDevice* device;
    bool sent;
    bool dialogShown;  // a modal window was visible when it came
    friend bool operator==(const Message&, const Message&) = default;
};

// The main window: records what the dialogs send and post.
class RecordingWindow : public MessageWindow {
public:
    bool Post(UINT msg, WPARAM wParam, LPARAM) override {
        log.push_back({msg, reinterpret_cast<ovDevice*>(wParam), false, ModalShown()});
        return true;
    }
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM) override {
        log.push_back({msg, reinterpret_cast<ovDevice*>(wParam), true, ModalShown()});
        return 0;
    }
    std::vector<ovDevice*> Devices(UINT msg) const {
        std::vector<ovDevice*> out;
        for (const Message& m : log)
            if (m.msg == msg) out.push_back(m.device);
        return out;
    }
    // The devices of the messages of that id that were posted, not sent.
    std::vector<ovDevice*> Posted(UINT msg) const {
        std::vector<ovDevice*> out;
        for (const Message& m : log)
            if (m.msg == msg && !m.sent) out.push_back(m.device);
        return out;
    }
    std::vector<Message> log;

private:
    static bool ModalShown() {
        QWidget* m = QApplication::activeModalWidget();
        return m && m->isVisible();
    }
};

// The application object with the recording window as its main window, and the devices.
class OperationFixture {
public:
    OperationFixture() {
        guitest::EnsureApp();
        m_app.SetMainWnd(&window);
    }
    ovDevice* Add(const DeviceSpec& spec) {
        devices.push_back(MakeDevice(spec));
        return devices.back().get();
    }
    std::vector<ovDevice*> All() const {
        std::vector<ovDevice*> out;
        for (const auto& d : devices) out.push_back(d.get());
        return out;
    }

    RecordingWindow window;
    std::vector<std::unique_ptr<ovDevice>> devices;

private:
    ovAppCore m_app;
};

inline CWnd* Dlg(QWidget* modal) { return CWnd::FromWidget(modal); }
inline CWnd* Item(QWidget* modal, int id) { return Dlg(modal)->GetDlgItem(id); }
inline std::wstring ItemText(QWidget* modal, int id) {
    CWnd* c = Item(modal, id);
    return c ? c->GetWindowText().str() : L"<missing>";
}
inline void SetText(QWidget* modal, int id, const std::wstring& text) { Item(modal, id)->SetWindowText(text); }
inline void Click(QWidget* modal, int id) { QTest::mouseClick(Item(modal, id)->Widget(), Qt::LeftButton); }
inline QLineEdit* Edit(QWidget* modal, int id) { return qobject_cast<QLineEdit*>(Item(modal, id)->Widget()); }

// The title line and message of a warning box (template 1017).
struct Warning {
    std::wstring title, message;
    friend bool operator==(const Warning&, const Warning&) = default;
};
inline constexpr unsigned kWarnBox = 1017;
inline guitest::ModalScript::Action ReadWarning(std::vector<Warning>& into) {
    return [&into](QWidget* m) {
        into.push_back({ItemText(m, 4093), ItemText(m, 4094)});
        QTest::keyClick(m, Qt::Key_Return);
    };
}

// The first pixel of a PNG resource that is not white, and where it lies.
inline std::pair<QPoint, QRgb> FirstMark(UINT resource) {
    CGdiPlusBitmapResource png;
    png.Load(resource, L"PNG");
    const QImage img = png.Image().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return {QPoint(x, y), img.pixel(x, y)};
    return {};
}

} // namespace optest
