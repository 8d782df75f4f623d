// The built-in English string table (ids 7001 to 7280).
#include "res/BuiltinStrings.h"

#include <array>

namespace res {
namespace {

// Position alone ties a text to its id: 7001 is entry 0 and 7029 is entry 28. Inserting or
// removing a line shifts all later ids, and a lost comma joins two literals with the same effect.
// The array size does not catch this: too many texts fail to compile, but too few leave null
// pointers at the end, from which BuiltinString must not build a view. Some texts hold
// placeholders in different styles (%1!d!, %1%, %s, %d), so a changed text must keep the style,
// number and order of its own. File filters pair a label with a pattern, separated by bars, and
// end in two bars.
const std::array<const wchar_t*, 280> kTexts = {
    L"English (United States)",  // 7001 IDS_LANGUAGE_NAME
    L"Copyright (C) Orvex Networks.",  // 7002 IDS_COPYRIGHTI
    L"All rights reserved.",  // 7003 IDS_COPYRIGHTII
    L"Orvex Tullan",  // 7004 IDS_PRODUCT
    L"Utility version : %1!d!.%2!d!.%3!d!",  // 7005 IDS_VERSION
    L"Released : ",  // 7006 IDS_BUILDDAY
    L"Orvex Tullan Utility",  // 7007 IDS_MAIN_CAPTION
    L"About TUL Utility",  // 7008 IDS_ABOUT_CAPTION
    L"IP Configuration",  // 7009 IDS_IPCONFIG_CAPTION
    L"Password Authentication",  // 7010 IDS_PWD_CAPTION
    L"Reboot Device",  // 7011 IDS_REBOOT_CAPTION
    L"Firmware Upgrade",  // 7012 IDS_FW_CAPTION
    L"Change Password",  // 7013 IDS_PWD_CHANGE_CAPTION
    L"Settings",  // 7014 IDS_SETTING_CAPTION
    L"Discovery",  // 7015 IDS_PROGRESSBAR_CAPTION
    L"Type",  // 7016 IDS_COL_TYPE
    L"Model",  // 7017 IDS_COL_MODEL
    L"Firmware Version",  // 7018 IDS_COL_FW_VER
    L"MAC Address",  // 7019 IDS_COL_MAC
    L"IP Address",  // 7020 IDS_COL_IPV4
    L"System Name",  // 7021 IDS_COL_SYSNAME
    L"Location",  // 7022 IDS_COL_LOCATION
    L"Status",  // 7023 IDS_COL_STATE
    L"Controller Discovery",  // 7024 IDS_COL_SKC_DISCOVERY
    L"Serial Number",  // 7025 IDS_COL_SN
    L"Hardware Version",  // 7026 IDS_COL_HWVERSION
    L"Apply & Save",  // 7027 IDS_BTN_SAVE
    L"Apply",  // 7028 IDS_BTN_APPLY
    L"OK",  // 7029 IDS_BTN_OK
    L"Cancel",  // 7030 IDS_BTN_CANCEL
    L"Yes",  // 7031 IDS_BTN_YES
    L"No",  // 7032 IDS_BTN_NO
    L"Go",  // 7033 IDS_BTN_START
    L"Ignore",  // 7034 IDS_BTN_IGNORE
    L"Browse...",  // 7035 IDS_BTN_IMPORT
    L"Import language file",  // 7036 IDS_BTN_IMPORT_LANG
    L"Remove installed languages",  // 7037 IDS_BTN_REMOVE_LANG
    L"All Files (*.*)|*.*||",  // 7038 IDS_BIN_FILES_FILTER
    L"XML Files (*.xml)|*.xml||",  // 7039 IDS_XML_FILES_FILTER
    L"Config files (*.cfg)|*.cfg||",  // 7040 IDS_CFG_FILES_FILTER
    L"Comma Separated Value File (*.csv)|*.csv||",  // 7041 IDS_CSV_FILES_FILTER
    L"Discovery progress",  // 7042 IDS_SCANNING
    L"Stopping...",  // 7043 IDS_STOPPING
    L"Show information about TUL",  // 7044 IDS_TIP_ABOUT
    L"Export CSV",  // 7045 IDS_TIP_EXPORT_CSV
    L"Quick search",  // 7046 IDS_TIP_SEARCH
    L"IP configuration",  // 7047 IDS_TIP_IP_CONFIG
    L"Renew IP address",  // 7048 IDS_TIP_REDHCP
    L"Reboot Device",  // 7049 IDS_TIP_REBOOT
    L"Locator LED",  // 7050 IDS_TIP_LOCATOR
    L"Web GUI",  // 7051 IDS_TIP_WEB
    L"Firmware Upgrade",  // 7052 IDS_TIP_FW
    L"Change Password",  // 7053 IDS_TIP_PWD
    L"Configure Controller Discovery and SKC Discovery",  // 7054 IDS_TIP_SKC
    L"Reset Configuration to Default",  // 7055 IDS_TIP_RCD
    L"Orvex AP Wizard (APW)",  // 7056 IDS_TIP_APW
    L"Clear and rescan",  // 7057 IDS_TIP_CLEAR
    L"Save configurations",  // 7058 IDS_TIP_SAVE
    L"Settings",  // 7059 IDS_TIP_SETTING
    L"IP Configuration",  // 7060 IDS_IPCFGDLG_GRP_IPCFG
    L"Info",  // 7061 IDS_IPCFGDLG_GRP_INFO
    L"Device administrator password",  // 7062 IDS_IPCFGDLG_GRP_PWD
    L"DHCP",  // 7063 IDS_IPCFGDLG_DHCP
    L"Static IP",  // 7064 IDS_IPCFGDLG_MANUAL
    L"IPv4 setting : ",  // 7065 IDS_IPCFGDLG_SETING
    L"IP address : ",  // 7066 IDS_IPCFGDLG_IPV4
    L"Subnet mask : ",  // 7067 IDS_IPCFGDLG_MASK
    L"Gateway : ",  // 7068 IDS_IPCFGDLG_GATEWAY
    L"DNS1 : ",  // 7069 IDS_IPCFGDLG_DNS1
    L"DNS2 : ",  // 7070 IDS_IPCFGDLG_DNS2
    L"System : ",  // 7071 IDS_IPCFGDLG_SYSNAME
    L"Location : ",  // 7072 IDS_IPCFGDLG_LOCATION
    L"Please enter the administrator password to reboot following device(s).",  // 7073 IDS_REBOOTDLG_TITLE
    L"Device administrator password",  // 7074 IDS_REBOOTDLG_GRP_PWD
    L"Device model :",  // 7075 IDS_FWDLG_DEV_MODEL
    L"Firmware :",  // 7076 IDS_FWDLG_DEV_FW
    L"Online upgrade :",  // 7077 IDS_FWDLG_FW_ONLINE
    L"Local upgrade :",  // 7078 IDS_FWDLG_FW_LOCAL
    L"Select firmware :",  // 7079 IDS_FWDLG_DEV_SELECT
    L"Device administrator password",  // 7080 IDS_FWDLG_GRP_PWD
    L"Please enter the administrator password to proceed.",  // 7081 IDS_PWDDLG_TITLE
    L"Device : \n%1% (%2%)",  // 7082 IDS_PWDDLG_DESC
    L"Password : ",  // 7083 IDS_PWDDLG_PWD
    L"Apply to all selected devices",  // 7084 IDS_PWDDLG_APPLY
    L"Current password : ",  // 7085 IDS_CHPWDDLG_CURPWD
    L"New password : ",  // 7086 IDS_CHPWDDLG_NEWPWD
    L"Confirm new password : ",  // 7087 IDS_CHPWDDLG_CFMPWD
    L"Apply to selected devices",  // 7088 IDS_CHPWDDLG_APPLY
    L"Device administrator password",  // 7089 IDS_CHPWDDLG_GRP_PWD
    L"Install Orvex AP Wizard (APW) is required to run this application.",  // 7090 IDS_APW_DESC
    L"Please go to \"Orvex AP Wizard download page\" to download the software.",  // 7091 IDS_APW_HYPERLINK
    L"Locator LED timer",  // 7092 IDS_SETTINGDLG_LOCATORDESC
    L"minutes",  // 7093 IDS_SETTINGDLG_LOCATORUNIT
    L"Network adapter : ",  // 7094 IDS_SETTINGDLG_ADAPTER
    L"Language : ",  // 7095 IDS_SETTINGDLG_L10N
    L"Network adapter",  // 7096 IDS_SETTINGDLG_ADAPTERGROUP
    L"Locator LED",  // 7097 IDS_SETTINGDLG_LOCATORGROUP
    L"Language",  // 7098 IDS_SETTINGDLG_L10NGROUP
    L"Administrator Password",  // 7099 IDS_SETTINGDLG_PWDGROUP
    L"You can click \"Clear Now\" button to remove all the saved passwords of devices.",  // 7100 IDS_SETTINGDLG_PWDDESC
    L"Clear Now",  // 7101 IDS_SETTINGDLG_PWDBTN
    L"Update the latest firmware list",  // 7102 IDS_SETTINGDLG_CHKFWGROUP
    L"Check and download the latest firmware list\nLast Update at %s",  // 7103 IDS_SETTINGDLG_CHKFWDESC
    L"Check",  // 7104 IDS_SETTINGDLG_CHKFWBTN
    L"Warning",  // 7105 IDS_WARN_CAPTION
    L"Error",  // 7106 IDS_ERROR_CAPTION
    L"Success",  // 7107 IDS_SUCCESS_CAPTION
    L"Warning!",  // 7108 IDS_COMMON_WARN_TITLE
    L"Error!",  // 7109 IDS_COMMON_ERROR_TITLE
    L"Success!",  // 7110 IDS_COMMON_SUCCESS_TITLE
    L"Add / Remove",  // 7111 IDS_L10N_ADDDEL
    L"Display language",  // 7112 IDS_MULTIDLG_CAPTION
    L"Import or remove language files displayed in TUL utility.",  // 7113 IDS_MULTIDLG_DESC
    L"Updating...",  // 7114 IDS_STATE_DHCP_UPDATING
    L"Update DHCP successfully",  // 7115 IDS_STATE_DHCP_UPDATEDONE
    L"Fail to update DHCP",  // 7116 IDS_STATE_DHCP_UPDATEFAILED
    L"No response to update DHCP",  // 7117 IDS_STATE_DHCP_UPDATETIMEOUT
    L"Updating static IP...",  // 7118 IDS_STATE_STATICIP_UPDATING
    L"Update static IP successfully",  // 7119 IDS_STATE_STATICIP_UPDATEDONE
    L"Fail to update static IP",  // 7120 IDS_STATE_STATICIP_UPDATEFAILED
    L"No response to update static IP",  // 7121 IDS_STATE_STATICIP_UPDATETIMEOUT
    L"Updating...",  // 7122 IDS_STATE_IPV4_UPDATING
    L"Update IP configuration successfully",  // 7123 IDS_STATE_IPV4_UPDATEDONE
    L"Fail to update IP configuration",  // 7124 IDS_STATE_IPV4_UPDATEFAILED
    L"No response to update IP configuration",  // 7125 IDS_STATE_IPV4_UPDATETIMEOUT
    L"Updating gateway...",  // 7126 IDS_STATE_GATEWAY_UPDATING
    L"Update gateway successfully",  // 7127 IDS_STATE_GATEWAY_UPDATEDONE
    L"Fail to update gateway",  // 7128 IDS_STATE_GATEWAY_UPDATEFAILED
    L"No response to update gateway",  // 7129 IDS_STATE_GATEWAY_UPDATETIMEOUT
    L"Updating...",  // 7130 IDS_STATE_DNS1_UPDATING
    L"Update DNS1 successfully",  // 7131 IDS_STATE_DNS1_UPDATEDONE
    L"Fail to update DNS1",  // 7132 IDS_STATE_DNS1_UPDATEFAILED
    L"No response to update DNS1",  // 7133 IDS_STATE_DNS1_UPDATETIMEOUT
    L"Updating...",  // 7134 IDS_STATE_DNS2_UPDATING
    L"Update DNS2 successfully",  // 7135 IDS_STATE_DNS2_UPDATEDONE
    L"Fail to update DNS2",  // 7136 IDS_STATE_DNS2_UPDATEFAILED
    L"No response to update DNS2",  // 7137 IDS_STATE_DNS2_UPDATETIMEOUT
    L"Updating...",  // 7138 IDS_STATE_SYSNAME_UPDATING
    L"Update system name successfully",  // 7139 IDS_STATE_SYSNAME_UPDATEDONE
    L"Fail to update system name",  // 7140 IDS_STATE_SYSNAME_UPDATEFAILED
    L"No response to update system name",  // 7141 IDS_STATE_SYSNAME_UPDATETIMEOUT
    L"Updating location...",  // 7142 IDS_STATE_LOCATION_UPDATING
    L"Update location successfully",  // 7143 IDS_STATE_LOCATION_UPDATEDONE
    L"Fail to update location",  // 7144 IDS_STATE_LOCATION_UPDATEFAILED
    L"No response to update location",  // 7145 IDS_STATE_LOCATION_UPDATETIMEOUT
    L"Updating IP configuration...",  // 7146 IDS_STATE_IPCFG_UPDATING
    L"Update IP configuration successfully",  // 7147 IDS_STATE_IPCFG_UPDATEDONE
    L"Fail to update IP configuration",  // 7148 IDS_STATE_IPCFG_UPDATEFAILED
    L"No response to update IP configuration",  // 7149 IDS_STATE_IPCFG_UPDATETIMEOUT
    L"Renewing IP address",  // 7150 IDS_STATE_REDHCPING
    L"Renew IP address successfully",  // 7151 IDS_STATE_REDHCPDONE
    L"Fail to renew IP address",  // 7152 IDS_STATE_REDHCPFAILED
    L"No response to renew IP address",  // 7153 IDS_STATE_REDHCPTIMEOUT
    L"Device is static IP",  // 7154 IDS_STATE_REDHCPSTATICIP
    L"Rebooting...",  // 7155 IDS_STATE_REBOOTING
    L"Reboot completed",  // 7156 IDS_STATE_REBOOTDONE
    L"Fail to reboot",  // 7157 IDS_STATE_REBOOTFAILED
    L"Reboot timed out",  // 7158 IDS_STATE_REBOOTTIMEOUT
    L"Locator LED is turned on",  // 7159 IDS_STATE_LOCATOR_ACTIVATE
    L"Locator LED is disabled",  // 7160 IDS_STATE_LOCATOR_DEACTIVATE
    L"Failed to turn on locator LED",  // 7161 IDS_STATE_LOCATORFAILED
    L"No response from enabling locator LED",  // 7162 IDS_STATE_LOCATORTIMEOUT
    L"Updating...",  // 7163 IDS_STATE_FW_UPDATING
    L"Updated completed",  // 7164 IDS_STATE_FW_UPDATEDONE
    L"Fail to update firmware",  // 7165 IDS_STATE_FW_UPDATEFAILED
    L"No response to update firmware",  // 7166 IDS_STATE_FW_UPDATETIMEOUT
    L"Updating...",  // 7167 IDS_STATE_PWD_UPDATING
    L"Update password successfully",  // 7168 IDS_STATE_PWD_UPDATEDONE
    L"Fail to update password",  // 7169 IDS_STATE_PWD_UPDATEFAILED
    L"No response to update password",  // 7170 IDS_STATE_PWD_UPDATETIMEOUT
    L"Saving configurations...",  // 7171 IDS_STATE_SAVING
    L"Saving configurations successfully",  // 7172 IDS_STATE_SAVEDONE
    L"Fail to save configurations",  // 7173 IDS_STATE_SAVEFAILED
    L"No response to save configurations",  // 7174 IDS_STATE_SAVETIMEOUT
    L"Updating...",  // 7175 IDS_STATE_RCDING
    L"Reset configuration to default successfully",  // 7176 IDS_STATE_RCDDONE
    L"Fail to reset configuration to default",  // 7177 IDS_STATE_RCDFAILED
    L"No response to reset configuration to default",  // 7178 IDS_STATE_RCDTIMEOUT
    L"Invalid administrator password",  // 7179 IDS_STATE_PWINVALID
    L"Query Web URL timeout",  // 7180 IDS_STATE_WEBTIMEOUT
    L"Display language",  // 7181 IDS_DELLANGDLG_CAPTION
    L"Select language(s) to remove",  // 7182 IDS_DELLANGDLG_DESC
    L"Language",  // 7183 IDS_DELLANGDLG_COLUMN
    L"Please select at least one device.",  // 7184 IDS_SELECT_ONE_DEVICE_LEAST
    L"Please select one device only.",  // 7185 IDS_SELECT_ONE_DEVICE_ONLY
    L"%s settings are saved and applied.",  // 7186 IDS_DEVICE_NOT_SAVE_TLV
    L"%s settings are not saved.",  // 7187 IDS_DEVICES_NOT_SAVE_TLV
    L"Invalid password",  // 7188 IDS_INVALID_PASSWORD_TITLE
    L"Password must include at least 4 digits.",  // 7189 IDS_INVALID_PASSWORD_CONTENT
    L"The passwords do not match.",  // 7190 IDS_NEWPWD_NOT_MATCH
    L"Password must include at least 4 digits.",  // 7191 IDS_NEWPWD_TOO_SHORT
    L"Please select the same device model.",  // 7192 IDS_FW_NOT_SAME_TYPE
    L"Firmware file is not found.",  // 7193 IDS_FW_BIN_NOT_FOUND
    L"File format or encoding is wrong!\n\t%s",  // 7194 IDS_NOT_UNICODE_FILE
    L"Failed to read selected language file.",  // 7195 IDS_ERROR_IMPORT_FILE
    L"Failed to import language file:\n\t%s",  // 7196 IDS_ERROR_EXPORT_FILE
    L"All configurations are saved.",  // 7197 IDS_NO_DEVICE_SAVE
    L"You must restart TUL Utility to apply these changes.",  // 7198 IDS_MUST_RESTART
    L"Invalid IP address",  // 7199 IDS_INVALID_IPADDRESS_TITLE
    L"Please enter a valid IP address.",  // 7200 IDS_INVALID_IPADDRESS_CONTENT
    L"New version is available!",  // 7201 IDS_NEW_VERSION_TITLE
    L"A new version of TUL (\"Release Note\") Utility is available.",  // 7202 IDS_NEW_VERSION_LINK
    L"Would you like to download it now?",  // 7203 IDS_NEW_VERSION_DESC
    L"Closing TUL",  // 7204 IDS_TUL_CLOSE
    L"Password Error",  // 7205 IDS_PWDERRDLG_CAPTION
    L"Wrong password",  // 7206 IDS_PWDERRDLG_TITLE
    L"The administrator password of the device is wrong. Please enter it again.",  // 7207 IDS_PWDERRDLG_DESC
    L"Information",  // 7208 IDS_WARN_INFO
    L"Network connection failed",  // 7209 IDS_NEW_VERSION_DOWNLOADFAILED
    L"Downloading...",  // 7210 IDS_NEW_VERSION_DOWNLOADING
    L"Not support %1%.",  // 7211 IDS_NOT_SUPPORT_TLV
    L"Default gateway is on different subnet.",  // 7212 IDS_NOT_ONE_SUBNET
    L"%d is not a valid entry. Please specify a value between 1 and 223",  // 7213 IDS_INVALID_IP_FIELD
    L"The combination of IP address and subnet mask is invalid.\nAll of the bits in the network address portion of the IP address are set to 0.",  // 7214 IDS_INVALID_NET_ID
    L"You entered an invalid subnet mask. The subnet mask has to be contiguous.",  // 7215 IDS_INVALID_NET_ID_II
    L"The combination of IP address and subnet mask is invalid.\nAll of the bits in the host address portion of the IP address are set to 0.",  // 7216 IDS_INVALID_HOST_ID
    L"Initial Setup",  // 7217 IDS_STARTDLG_CAPTION
    L"Welcome to TUL utility.\nThis initial setup will help you to select a network adapter and discover all devices in the fisrt time.\nPlease choose the interface for discovering devices on the connected network and click 'Go' button to discover devices.",  // 7218 IDS_STARTDLG_DESC
    L"Network Adapter",  // 7219 IDS_STARTDLG_ADAPTERGROUP
    L"Some tasks are still working in background, and some configurations are not saved.\nPlese press \"OK\" to abort them and skip saving configuration.",  // 7220 IDS_ABORT_ALL_TO_QUIT
    L"Some tasks are working in background now.\nPlease press \"OK\" to abort them.",  // 7221 IDS_ABORT_TASK_TO_QUIT
    L"Some configurations are not saved.\nPlese press \"OK\" to skip saving configuration.",  // 7222 IDS_ABORT_SAVE_TO_QUIT
    L"%1% length must be no longer than %2!d!",  // 7223 IDS_FIELD_ERR_LENGTH
    L"Failed to start TFTP service!",  // 7224 IDS_FAILED_TFTP_START
    L"Failed to upgrade. TFTP service is not available.",  // 7225 IDS_TFTP_NOT_AVAILABLE
    L"No response to Retrieving IP configuration.",  // 7226 IDS_NOT_FILL_IPCFG_FIELD
    L"If you fail to login on administrator account from device web GUI, please delete browser history and try again.",  // 7227 IDS_PWDDLG_CLEAR_CACHE
    L"Delivering...",  // 7228 IDS_DEVICE_DELIVERING
    L"Delivered successfully",  // 7229 IDS_DEVICE_DELIVER_DONE
    L"No response to deliver",  // 7230 IDS_DEVICE_DELIVER_TIMEOUT
    L"Firmware Viewer",  // 7231 IDS_FWVIEWER_CAPTION
    L"Supported firmware of the listed models",  // 7232 IDS_FWVIEWER_DESC
    L"Supported model and firmware version",  // 7233 IDS_FWVIEWER_INFO
    L"Enumerating network adapters...",  // 7234 IDS_ENUM_NIC
    L"Invalid character",  // 7235 IDS_INVALID_CHARACTER
    L"The network adapter using for TUL utility is no longer running.\nPlease click \"OK\" button to quit TUL utility.",  // 7236 IDS_NIC_DEACTIVED
    L"No network adapter is found to run TUL utility.\nPlease click \"OK\" button to quit the TUL utility.",  // 7237 IDS_NIC_NOTEXISTS
    L"All saved password of devices are going to be removed.",  // 7238 IDS_PASSWORD_CLEAR
    L"Failed to export CSV file.",  // 7239 IDS_FAILED_EXPORT_CSV
    L"File is exported successfully to your local drive.",  // 7240 IDS_SUCCESS_EXPORT_CSV
    L"The number of Locator LED timer should be %1!d!~%2!d!.",  // 7241 IDS_SUPPORT_LOCATOR_FLASH
    L"TUL utility is going to clear current listed devices and rescan.\nDo you want to process ?",  // 7242 IDS_ALL_DEVICE_CLEARED
    L"Firmware downloading %d %%",  // 7243 IDS_FW_IMG_PROGRESS
    L"Auto discovery",  // 7244 IDS_AUTODISCOVERY
    L"Fail to download, the Internet connection is interrupted.",  // 7245 IDS_CONNECT_INTERRUPTED
    L"The Internet is slow or unstable, your download has timed out.",  // 7246 IDS_DOWLOAD_OVERTIME
    L"No internet connection, please check your network setting.",  // 7247 IDS_INTERNET_NOT_AVAILABLE
    L"Download process was aborted",  // 7248 IDS_FWDOWNLOAD_ABORTED
    L"Unable to find this firmware",  // 7249 IDS_FW_NOT_ACCESS
    L"Unexpected error code %d",  // 7250 IDS_UNEXPECTED_INTERRUPT
    L"TFTP port 69 is occupied, please close it and restart TUL utility.",  // 7251 IDS_UNEXPECTED_STOP_OVTFTPD
    L"Unable to start OvTFTP service, TUL utility will closed immediately",  // 7252 IDS_NOT_START_TFTP
    L"Update the latest firmware list successfully. Current firmware list is up to date",  // 7253 IDS_SUCCESS_UPDATE_FWLIST
    L"Fail to update the latest firmware list",  // 7254 IDS_FAILED_UPDATE_FWLIST
    L"Initializing Orvex TFTP service",  // 7255 IDS_OVTFTP_SRV_INIT
    L"Disable SKC Discovery",  // 7256 IDS_SKC_DISCOVERY
    L"AP could not be managed by Controller nor Skyvane Cloud Center when Controller Discovery or SKC Discovery is disabled.",  // 7257 IDS_INFO_SKCAC_DISCOVERY
    L"Do you want to continue ?",  // 7258 IDS_WARNING_CONTINUE
    L"Retrieve Serial Number",  // 7259 IDS_SN_RETRIEVE
    L"Retrieving Serial Number",  // 7260 IDS_STATE_SN_GETTING
    L"Retrieve Serial Number successfully",  // 7261 IDS_STATE_SN_GETDONE
    L"Fail to retrieve Serial Number",  // 7262 IDS_STATE_SN_GETFAILED
    L"No response to retrieve Serial Number",  // 7263 IDS_STATE_SN_GETTIMEOUT
    L"Please select the same hardware serial number",  // 7264 IDS_FW_NOT_SAME_HWVER_SER
    L"Disable Controller Discovery",  // 7265 IDS_AC_DISCOVERY
    L"Allow TUL utility to be trusted on Windows Firewall to avoid upgrade firmware failed.",  // 7266 IDS_FW_FIREWALL_TRUSTED
    L"SKC/Controller discovery enabled",  // 7267 IDS_DISCOVERY_ENABLED
    L"Controller discovery enabled",  // 7268 IDS_ACONLY_ENABLED
    L"SKC discovery enabled",  // 7269 IDS_SKCONLY_ENABLED
    L"Discovery disabled",  // 7270 IDS_DISCOVERY_DISABLED
    L"No response to set SKC/AC discovery",  // 7271 IDS_STATE_DISCOVERY_TIMEOUT
    L"Set SKC discovery successfully",  // 7272 IDS_STATE_SKC_OK
    L"Fail to set SKC discovery",  // 7273 IDS_STATE_SKC_FAIL
    L"Set Controller discovery successfully",  // 7274 IDS_STATE_AC_OK
    L"Fail to set Controller discovery",  // 7275 IDS_STATE_AC_FAIL
    L"Set both discovery successfully",  // 7276 IDS_STATE_SKCAC_OK
    L"Fail to set both discovery",  // 7277 IDS_STATE_SKCAC_FAIL
    L"Updating...",  // 7278 IDS_STATE_SKCAC_UPDATING
    L"IPv6 Address",  // 7279 IDS_COL_IPV6
    L"b2",  // 7280
};

} // namespace

// Returns the stored text as it is, with placeholders unfilled. The view points into a string
// literal, so it stays valid for the whole run, needs no freeing and may be read from several
// threads at once. An id outside the accepted range gives an empty view rather than an error.
// Texts are not unique (7011 and 7049 are both "Reboot Device"), so a text cannot be turned back
// into its id.
std::wstring_view BuiltinString(UINT id) {
    // The upper test admits one id past kLastStringId, so the table must have an entry for that id
    // too. The lower test has to come before the subtraction: id is unsigned, and a smaller one
    // would wrap to a huge index.
    if (id < kFirstStringId || id > kLastStringId + 1) return {};
    // Indexing is unchecked and relies on the test above; id 7280 gives 279, the last slot. The
    // length is found by scanning to the terminating null on each call, so a text with an embedded
    // null would be cut short there.
    return kTexts[id - kFirstStringId];
}

} // namespace res
