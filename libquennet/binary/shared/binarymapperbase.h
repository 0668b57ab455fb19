#pragma once

class PresetDescription;

namespace Shared {

// Holds the description (not owned) that a mapper works for.
class BinaryMapperBase
{
public:
    explicit BinaryMapperBase(const PresetDescription &description) : m_description(description) {}
    virtual ~BinaryMapperBase();

    const PresetDescription &description() const { return m_description; }

private:
    const PresetDescription &m_description;
};

} // namespace Shared
