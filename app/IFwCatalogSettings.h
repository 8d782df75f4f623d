#pragma once
// The two settings the catalogue thread keeps: the entity tag of the last list fetched
// ("GUI"/"Etag") and the time of the last fetch ("Setting"/"FwInfoUpdate").
#include <string>

class IFwCatalogSettings {
public:
    virtual std::wstring GetEtag() = 0;
    virtual void SetEtag(const std::wstring& tag) = 0;
    virtual void SetFwInfoUpdate(const std::wstring& stamp) = 0;

protected:
    ~IFwCatalogSettings() = default;
};
