#pragma once
// Window messages posted to the main window and thread messages of the worker threads.
#include "platform/win32/WinTypes.h"

// Device messages (wParam = the ovDevice).
inline constexpr UINT WM_INSERT_DEV = 0x610;
inline constexpr UINT WM_REDRAW_DEV = 0x620;
inline constexpr UINT WM_ADD_UNSAVED = 0x630;
inline constexpr UINT WM_REMOVE_UNSAVED = 0x640;
inline constexpr UINT WM_CLEAR_BUSY = 0x650;
inline constexpr UINT WM_SET_BUSY = 0x660;
inline constexpr UINT WM_UPDATE_CHECK = 0xc10;
inline constexpr UINT WM_UPDATE_UNCHECK = 0xc20;
inline constexpr UINT WM_UPDATE_TYPE = 0xc30;
inline constexpr UINT WM_UPDATE_MODEL = 0xc40;
inline constexpr UINT WM_UPDATE_FW = 0xc50;
inline constexpr UINT WM_UPDATE_IP = 0xc60;
inline constexpr UINT WM_UPDATE_SYSNAME = 0xc70;
inline constexpr UINT WM_UPDATE_LOCATION = 0xc80;
inline constexpr UINT WM_UPDATE_STATUS = 0xc90;
inline constexpr UINT WM_UPDATE_DISCOVERY = 0xd00;
inline constexpr UINT WM_UPDATE_SN = 0xd10;
inline constexpr UINT WM_UPDATE_HW = 0xd20;
inline constexpr UINT WM_UPDATE_IPV6 = 0xd30;

// Reply messages (lParam = the CMSGCmdBlk), one per command id in id order.
inline constexpr UINT WM_POLLER = 0x910;
inline constexpr UINT WM_IPCONFIG = 0x920;
inline constexpr UINT WM_REDHCP = 0x930;
inline constexpr UINT WM_REBOOT = 0x940;
inline constexpr UINT WM_LOCATOR = 0x950;
inline constexpr UINT WM_WEBSITE = 0x960;
inline constexpr UINT WM_FWUPGRADE = 0x970;
inline constexpr UINT WM_CHANGEPWD = 0x980;
inline constexpr UINT WM_RESETDEFAULT = 0x990;
inline constexpr UINT WM_EXPLICITSAVE = 0x9a0;
inline constexpr UINT WM_SKYVANE = 0x9b0;
inline constexpr UINT WM_SN = 0x9c0;

// Other messages of the main window.
inline constexpr UINT WM_FW_DOWNLOAD_PROGRESS = 0x730;
inline constexpr UINT WM_ENABLE_RESCAN = 0xa10;
inline constexpr UINT WM_DISABLE_RESCAN = 0xa20;
inline constexpr UINT WM_STARTUP = 0xe10;
inline constexpr UINT WM_CLOSE_APP = 0xe20;
inline constexpr UINT WM_ADAPTER_LOST = 0x1310;
inline constexpr UINT WM_NO_ADAPTER = 0x1320;
inline constexpr UINT WM_SEARCH = 0x1401;

// The program's own messages to the main window lie in this range (WM_SEARCH aside).
inline constexpr UINT WM_TUL_FIRST = 0x400;
inline constexpr UINT WM_TUL_LAST = 0x13FF;

// Thread messages.
inline constexpr UINT WM_INSTALLER_PROGRESS = 0x720;
inline constexpr UINT WM_STOP_RECEIVE = 0x810;
inline constexpr UINT WM_STOP_BROADCAST = 0x840;
inline constexpr UINT WM_STOP_POLLER = 0x850;
