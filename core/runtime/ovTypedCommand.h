#pragma once
// A request for a list of TLV types (query, get, set): checks the list, clears the types'
// received bits and hands the list to the ODP builder.
#include "core/protocol/odp_requester.h"
#include "core/runtime/IICommand.h"

#include <cstdint>

class ovTypedCommand : public IICommand {
public:
    using Builder = int (*)(odp_ctx_t*, const std::uint8_t*, const std::uint8_t*, std::uint32_t);
    static constexpr std::size_t kMaxTypes = 49;

    int Execute(const OdpTypeList& types, ovDevice* device) override;

protected:
    // markPending: the device's command state becomes pending before anything is sent.
    ovTypedCommand(Builder builder, bool markPending, const wchar_t* name)
        : m_builder(builder), m_bMarkPending(markPending), m_name(name) {}

private:
    Builder m_builder;
    bool m_bMarkPending;
    const wchar_t* m_name; // "query", "get" or "set" in the log lines
};

class ovQuery : public ovTypedCommand {
public:
    ovQuery();
};

class ovGet : public ovTypedCommand {
public:
    ovGet();
};

class ovSet : public ovTypedCommand {
public:
    ovSet();
};
