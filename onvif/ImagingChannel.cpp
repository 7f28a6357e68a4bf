#include "ImagingChannel.h"

#include <map>

#include <tinyxml.h>

#include "XmlWriter.h"
#include "sensorcontroller/ISensorController.h"

namespace sensoronvif {

namespace {

// The element a discriminated path segment ("Name[Type]") is told apart by.
const char kDiscriminator[] = "BoundaryType";

std::string parentOf(const char* p_szPath)
{
    std::string path(p_szPath);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Writes leaves at paths below the current element, opening and closing
// the elements in between as consecutive paths differ.
class PathWriter {
public:
    explicit PathWriter(XmlWriter& p_out) : m_out(p_out) {}
    ~PathWriter() { closeTo(0); }

    // Opens the elements around the path's leaf; the leaf's element name.
    std::string enter(const std::string& p_path)
    {
        // The parent segments are read in place: an answer enters a path for
        // each of its leaves, and most share their parents with the last.
        const size_t lastSlash = p_path.rfind('/');
        const size_t leafAt = lastSlash == std::string::npos ? 0 : lastSlash + 1;
        size_t at = 0;
        size_t common = 0;
        while (at < leafAt && common < m_open.size()) {
            const size_t slash = p_path.find('/', at);
            if (p_path.compare(at, slash - at, m_open[common]) != 0)
                break;
            ++common;
            at = slash + 1;
        }
        closeTo(common);
        while (at < leafAt) {
            const size_t slash = p_path.find('/', at);
            std::string segment = p_path.substr(at, slash - at);
            size_t bracket = segment.find('[');
            m_out.start("tt:" + segment.substr(0, bracket));
            if (bracket != std::string::npos)
                m_out.leaf(std::string("tt:") + kDiscriminator,
                           segment.substr(bracket + 1, segment.size() - bracket - 2));
            m_open.push_back(std::move(segment));
            at = slash + 1;
        }
        return "tt:" + p_path.substr(leafAt);
    }

private:
    void closeTo(size_t p_nDepth)
    {
        while (m_open.size() > p_nDepth) {
            m_out.end();
            m_open.pop_back();
        }
    }

    XmlWriter& m_out;
    std::vector<std::string> m_open;
};

enum class Tree { Settings, Options };

const char* pathIn(const ImagingField& p_field, Tree p_tree)
{
    return p_tree == Tree::Settings ? p_field.settingsPath : p_field.optionsPath;
}

// A field is written only when the fields its element requires are written too.
std::vector<bool> writable(const std::vector<bool>& p_present, Tree p_tree)
{
    const ImagingField* fields = imagingFields();
    const size_t count = imagingFieldCount();
    std::vector<bool> out(count, false);
    for (size_t i = 0; i < count; ++i) {
        if (!p_present[i])
            continue;
        const std::string parent = parentOf(pathIn(fields[i], p_tree));
        bool bAlive = true;
        for (size_t j = 0; j < count && bAlive; ++j) {
            const char* szOther = pathIn(fields[j], p_tree);
            if (fields[j].required && szOther && !p_present[j] && parentOf(szOther) == parent)
                bAlive = false;
        }
        out[i] = bAlive;
    }
    return out;
}

// One value of a request: where it stands ("Exposure/Mode") and its text.
struct RequestLeaf {
    std::string path;
    std::string text;
};

// The values below a tt:ImagingSettings20, by their paths. An element with
// a BoundaryType child is named by it ("IrCutFilterAutoAdjustment[ToOn]").
void collectLeaves(const TiXmlElement& p_parent, const std::string& p_prefix, bool p_bDiscriminated,
                   std::vector<RequestLeaf>& p_leaves)
{
    for (const TiXmlElement* child = p_parent.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string name = localName(*child);
        if (hasChildElements(*child)) {
            const TiXmlElement* discriminator = childNamed(*child, kDiscriminator);
            std::string segment = name;
            if (discriminator)
                segment += "[" + textOf(*discriminator) + "]";
            collectLeaves(*child, p_prefix + segment + "/", discriminator != nullptr, p_leaves);
        } else if (!(p_bDiscriminated && name == kDiscriminator)) {
            p_leaves.push_back({p_prefix + name, textOf(*child)});
        }
    }
}

// A Common boundary is both boundaries.
std::vector<std::string> expandCommon(const std::string& p_path)
{
    const std::string common = "[Common]";
    size_t at = p_path.find(common);
    if (at == std::string::npos)
        return {p_path};
    std::string tail = p_path.substr(at + common.size());
    return {p_path.substr(0, at) + "[ToOff]" + tail, p_path.substr(0, at) + "[ToOn]" + tail};
}

// Whether the path is an element around some field (an empty container is harmless).
bool isContainer(const std::string& p_path)
{
    const ImagingField* fields = imagingFields();
    for (size_t i = 0; i < imagingFieldCount(); ++i) {
        const char* szPath = fields[i].settingsPath;
        if (szPath && std::string(szPath).compare(0, p_path.size() + 1, p_path + "/") == 0)
            return true;
    }
    return false;
}

std::string keyValueText(const std::vector<std::pair<u32, s32> >& p_values, size_t p_nCount)
{
    std::string text;
    for (size_t i = 0; i < p_nCount && i < p_values.size(); ++i)
        text += "(" + std::to_string(p_values[i].first) + "," + std::to_string(p_values[i].second) + ")";
    return text;
}

}  // namespace

ImagingChannel::ImagingChannel(const OnvifChannel& p_channel, size_t p_nIndex)
    : m_channel(p_channel), m_nIndex(p_nIndex), m_sourceToken("VideoSource_" + std::to_string(p_nIndex + 1))
{
    refresh();
}

void ImagingChannel::refresh()
{
    std::shared_ptr<Offers> offers = std::make_shared<Offers>();
    offers->style.read(m_channel.controller->getUIStyleFile());
    const ImagingField* fields = imagingFields();
    bool bStabilization = false;
    for (size_t i = 0; i < imagingFieldCount(); ++i) {
        offers->fields.push_back(offerOf(fields[i], offers->style, m_channel.channelId));
        bStabilization = bStabilization || (fields[i].key == KEY_ANTI_SHAKE_SWITCH && offers->fields.back().offered);
    }
    m_offers = offers;
    m_bStabilization = bStabilization;
}

bool ImagingChannel::currentValue(u32 p_nKey, s32& p_nValue) const
{
    int value = 0;
    if (!m_channel.controller->getParameter(static_cast<int>(p_nKey), value))
        return false;
    p_nValue = value;
    return true;
}

ImagingChannel::SettingsReading ImagingChannel::readSettings() const
{
    const ImagingField* fields = imagingFields();
    const size_t count = imagingFieldCount();
    SettingsReading reading;
    reading.offers = m_offers;
    reading.read.assign(count, false);
    reading.values.assign(count, 0);
    std::map<u32, s32> values;
    for (size_t i = 0; i < count; ++i) {
        if (!fields[i].settingsPath || !offer(i).offered)
            continue;
        auto known = values.find(fields[i].key);
        if (known != values.end())
            reading.values[i] = known->second;
        else if (currentValue(fields[i].key, reading.values[i]))
            values[fields[i].key] = reading.values[i];
        else
            continue;
        reading.read[i] = true;
    }
    return reading;
}

void ImagingChannel::writeSettings(const SettingsReading& p_reading, XmlWriter& p_out)
{
    const ImagingField* fields = imagingFields();
    const size_t count = imagingFieldCount();
    if (!p_reading.offers || p_reading.read.size() != count || p_reading.values.size() != count)
        return;
    std::vector<bool> present(count, false);
    std::vector<std::string> texts(count);
    for (size_t i = 0; i < count; ++i) {
        if (p_reading.read[i])
            present[i] = onvifText(fields[i], p_reading.offers->fields[i], p_reading.values[i], texts[i]);
    }
    const std::vector<bool> shown = writable(present, Tree::Settings);
    PathWriter paths(p_out);
    for (size_t i = 0; i < count; ++i) {
        if (shown[i])
            p_out.leaf(paths.enter(fields[i].settingsPath), texts[i]);
    }
}

void ImagingChannel::writeOptions(XmlWriter& p_out) const
{
    const ImagingField* fields = imagingFields();
    const size_t count = imagingFieldCount();
    std::vector<bool> present(count, false);
    for (size_t i = 0; i < count; ++i) {
        // A flag says "false" for itself, unless its element needs it true.
        present[i] = fields[i].optionsPath &&
                     (offer(i).offered || (isFlagOption(fields[i]) && !fields[i].required));
    }
    const std::vector<bool> shown = writable(present, Tree::Options);
    PathWriter paths(p_out);
    for (size_t i = 0; i < count; ++i) {
        if (shown[i]) {
            const std::string leaf = paths.enter(fields[i].optionsPath);
            writeOption(fields[i], offer(i), leaf, p_out);
        }
    }
}

bool ImagingChannel::applySettings(const TiXmlElement& p_settings, bool p_bPersist, Fault& p_fault)
{
    const ImagingField* fields = imagingFields();
    const size_t count = imagingFieldCount();
    std::vector<RequestLeaf> leaves;
    collectLeaves(p_settings, std::string(), false, leaves);

    // Every value is checked before anything is applied.
    std::vector<std::pair<u32, s32> > changes;  // in table order, one per key
    std::vector<size_t> changeField;            // the field that set each
    std::map<size_t, std::string> requested;    // field -> text
    for (const RequestLeaf& leaf : leaves) {
        for (const std::string& path : expandCommon(leaf.path)) {
            size_t found = count;
            for (size_t i = 0; i < count && found == count; ++i) {
                if (fields[i].settingsPath && path == fields[i].settingsPath && offer(i).offered)
                    found = i;
            }
            if (found == count) {
                if (leaf.text.empty() && isContainer(path))
                    continue;
                p_fault = settingsInvalid(path + " is not offered on " + m_sourceToken);
                return false;
            }
            auto previous = requested.find(found);
            if (previous != requested.end() && previous->second != leaf.text) {
                p_fault = settingsInvalid(path + " is given twice");
                return false;
            }
            requested[found] = leaf.text;
        }
    }
    std::map<u32, s32> before;
    for (const auto& entry : requested) {
        const ImagingField& field = fields[entry.first];
        s32 current = 0;
        if (!before.count(field.key)) {
            if (!currentValue(field.key, current)) {
                p_fault = receiverFault("ter:Action", nullptr,
                                        std::string(field.settingsPath) + ": the current value cannot be read");
                return false;
            }
            before[field.key] = current;
        }
        current = before[field.key];
        s32 value = 0;
        std::string problem;
        if (!keyValueOf(field, offer(entry.first), entry.second, current, value, problem)) {
            p_fault = settingsInvalid(problem);
            return false;
        }
        bool bListed = false;
        for (size_t c = 0; c < changes.size(); ++c) {
            if (changes[c].first != field.key)
                continue;
            bListed = true;
            // Two fields of one key (the boundaries' shared delay) must agree.
            if (changes[c].second != value) {
                p_fault = settingsInvalid(std::string(fields[changeField[c]].settingsPath) + " and " +
                                          field.settingsPath + " disagree");
                return false;
            }
        }
        if (!bListed) {
            changes.emplace_back(field.key, value);
            changeField.push_back(entry.first);
        }
    }

    ISensorController& controller = *m_channel.controller;
    if (!changes.empty()) {
        const int result = controller.setParameters(keyValueText(changes, changes.size()), true);
        if (result != 0) {
            // The records before the refused one were applied: put them back.
            size_t failed = 0;
            while (failed < changes.size() && static_cast<int>(changes[failed].first) != -result)
                ++failed;
            std::vector<std::pair<u32, s32> > undo;
            for (size_t c = 0; c < failed; ++c)
                undo.emplace_back(changes[c].first, before[changes[c].first]);
            const std::string refused = failed < changes.size() ? fields[changeField[failed]].settingsPath : "a value";
            if (!undo.empty() && controller.setParameters(keyValueText(undo, undo.size()), true) != 0) {
                p_fault = receiverFault("ter:Action", nullptr,
                                        "the processor refused " + refused +
                                            " and the values before it could not be restored");
                return false;
            }
            p_fault = settingsInvalid("the processor refused " + refused + "; nothing was changed");
            return false;
        }
    }
    if (p_bPersist && controller.flush() != 0) {
        p_fault = receiverFault("ter:Action", nullptr,
                                "the settings are applied but the scheme cannot be saved (its time window is invalid)");
        return false;
    }
    return true;
}

}  // namespace sensoronvif
