/*
 * Declares handlers that share two signatures, so that one table can hold them all. A receive
 * handler reads at most length bytes of value and gives 0 when it accepts them or -1 when it does
 * not. A fill handler writes into a buffer that must hold ODP_TLV_MAX_LENGTH bytes, because it
 * clears that many whatever the field's size, and reports the used part through length. In both
 * directions the type argument matters, since many handlers share one body that selects the field
 * by it. The transaction callbacks report failure with 1 instead of -1.
 */
#pragma once
// The system's side of the ODP module: the registration table that names, per TLV type, the
// receive handler that stores a received value into the device record and the fill handler that
// produces the value of a set request; the ok and error callbacks; and the transaction-id and
// send callbacks. Devices are found through ovDeviceServices.
#include "core/protocol/odp_requester.h"

#include <cstdint>

// Row n describes type n, from 0 to 48. A null pointer marks a direction without a handler: type
// 23 can only be filled, type 41 only received.
extern const odp_tlv_reg_t g_OdpTlvReg[ODP_TLV_COUNT];

// Ok and error callbacks, also the receive handlers of types 0 and 1.
int set_ok(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
           const odp_exchange_t* exchange);
// Needs two bytes to learn the error code and the failed type, and four for an extended error. A
// shorter value still marks the command as failed and gives 0.
int set_error(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
              const odp_exchange_t* exchange);

// Receive handlers.
int set_basic_info(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                   const odp_exchange_t* exchange);
// Expects a 16-bit big-endian number, so 00 01 is stored as 1 and a single byte gives -1.
int set_dhcp_setting(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                     const odp_exchange_t* exchange);
// Expects four address bytes, which are kept in wire order and not turned into a host number. The
// netmask, gateway and DNS handlers below work the same way.
int set_ipv4_address(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                     const odp_exchange_t* exchange);
int set_ipv4_netmask(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                     const odp_exchange_t* exchange);
int set_ipv4_gateway(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                     const odp_exchange_t* exchange);
int set_dns_server1(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                    const odp_exchange_t* exchange);
int set_dns_server2(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                    const odp_exchange_t* exchange);
int set_ntp_server1(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                    const odp_exchange_t* exchange);
// Takes text that ends at the first NUL or at length, whichever comes first, so the sender need
// not close it with a NUL.
int set_ntp_server1_name(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                         const odp_exchange_t* exchange);
// Unlike the other received texts, the three community strings are stored without a log line.
int set_snmp_get_community(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                           const odp_exchange_t* exchange);
int set_snmp_set_community(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                           const odp_exchange_t* exchange);
int set_snmp_trap_community(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                            const odp_exchange_t* exchange);
int set_snmp_trap_server1(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                          const odp_exchange_t* exchange);
int set_syslog_server1(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                       const odp_exchange_t* exchange);
int set_syslog_server1_name(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                            const odp_exchange_t* exchange);
int set_syslog_server2(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                       const odp_exchange_t* exchange);
int set_syslog_server2_name(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                            const odp_exchange_t* exchange);
int set_system_name(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                    const odp_exchange_t* exchange);
int set_location(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                 const odp_exchange_t* exchange);
int set_web_gui_url(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                    const odp_exchange_t* exchange);
int set_fw_upgrade_info1(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                         const odp_exchange_t* exchange);
int set_fw_upgrade_info2(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                         const odp_exchange_t* exchange);
int set_device_type(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                    const odp_exchange_t* exchange);
int set_ap_mode(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                const odp_exchange_t* exchange);
// Takes seconds and stores them times 1000, so 60 is kept as 60000.
int set_uptime(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
               const odp_exchange_t* exchange);
int set_dhcp_status(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                    const odp_exchange_t* exchange);
// Takes a 16-bit number, while the setting handler below needs four bytes.
int set_locator_led_control(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                            const odp_exchange_t* exchange);
int set_locator_led_setting(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                            const odp_exchange_t* exchange);
// Besides storing the text, it sets the device's command state to done.
int set_serial_number(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                      const odp_exchange_t* exchange);
int set_hw_version(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                   const odp_exchange_t* exchange);
// Accepts one byte or more; a single byte is taken as the high half of a 16-bit word.
int set_password_security(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                          const odp_exchange_t* exchange);
// Accepts any length, zero included, and keeps the bytes as raw data.
int set_salt(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
             const odp_exchange_t* exchange);
int set_skyvane(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                const odp_exchange_t* exchange);
// Stores the text and then has the record parse it, so both are up to date on return.
int set_ac_discovery(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                     const odp_exchange_t* exchange);
// Needs 16 bytes and sets the command state to done as well, as does the global address handler
// below.
int set_ipv6_link_local(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                        const odp_exchange_t* exchange);
int set_ipv6_global(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                    const odp_exchange_t* exchange);

// Fill handlers (get_passwd: DeviceCredentials.h).
int get_dhcp_setting(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                     const odp_exchange_t* exchange);
// Writes the four bytes in the order in which the receive side keeps them, with length 4.
int get_ipv4_address(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                     const odp_exchange_t* exchange);
int get_ipv4_netmask(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                     const odp_exchange_t* exchange);
int get_ipv4_gateway(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                     const odp_exchange_t* exchange);
int get_dns_server1(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                    const odp_exchange_t* exchange);
int get_dns_server2(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                    const odp_exchange_t* exchange);
int get_ntp_server1(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                    const odp_exchange_t* exchange);
// The length includes the closing NUL, so "ntp" is sent as 4 bytes. A name with a character
// outside the 8-bit form gives -1 and length 0.
int get_ntp_server1_name(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                         const odp_exchange_t* exchange);
int get_snmp_get_community(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                           const odp_exchange_t* exchange);
int get_snmp_set_community(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                           const odp_exchange_t* exchange);
int get_snmp_trap_community(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                            const odp_exchange_t* exchange);
int get_snmp_trap_server1(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                          const odp_exchange_t* exchange);
int get_syslog_server1(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                       const odp_exchange_t* exchange);
int get_syslog_server1_name(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                            const odp_exchange_t* exchange);
int get_syslog_server2(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                       const odp_exchange_t* exchange);
int get_syslog_server2_name(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                            const odp_exchange_t* exchange);
int get_system_name(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                    const odp_exchange_t* exchange);
int get_location(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                 const odp_exchange_t* exchange);
// Shared by types 25, 26, 32, 34 and 36. The value is empty, so success with length 0 is the
// normal result here.
int get_action(std::uint32_t type, std::uint8_t* length, std::uint8_t* value, const odp_exchange_t* exchange);
// Shared by types 27 and 39; a locator that is on gives 00 01, one that is off 00 00.
int get_locator_led(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                    const odp_exchange_t* exchange);
// Sends the record's firmware file text for type 31, which has no receive handler.
int get_tftp_fw_upgrade(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                        const odp_exchange_t* exchange);
int get_locator_led_setting(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                            const odp_exchange_t* exchange);
int get_skyvane(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                const odp_exchange_t* exchange);
int get_ac_discovery(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                     const odp_exchange_t* exchange);
// Writes the 16 address bytes as the record supplies them, with no text form.
int get_ipv6_global(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                    const odp_exchange_t* exchange);

// Protocol callbacks.
int check_trans_id(odp_ctx_t* ctx, const std::uint8_t* peer_mac, int flag, std::uint32_t trans_id);
// Use trans_id only when the result is 0; by then the id is registered and also noted in the
// device's record.
int get_next_trans_id(odp_ctx_t* ctx, const std::uint8_t* peer_mac, std::uint32_t* trans_id);
// A result of 0 does not prove that the frame was sent, as a missing sink or device gives 0 too.
int send_pdu(const std::uint8_t* peer_mac, std::uint32_t length, const std::uint8_t* pdu,
             const odp_exchange_t* exchange);
