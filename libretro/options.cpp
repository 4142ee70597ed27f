/*
 * Builds the list of options from the machine's switch table, hands it to the front end in three
 * layouts, and turns the answers back into switch bits. The list is made once, at the first call
 * of Options, and the three layouts hold pointers into its strings, so it has to stay unchanged
 * for as long as the program runs. Take reads the answers against the same table, by the field
 * index kept in each option, and ChangedSwitches compares two sets of answers.
 */
#include "options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "dipui/model.h"

namespace libretro {

namespace {

// "BONUS LIFE" -> "quelbar_bonus_life"
std::string keyFor(std::string_view name) {
    std::string k = "quelbar_";
    // tolower is undefined for negative values, so each char passes through unsigned char first.
    for (const char ch : name) k += ch == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return k;
}

// "Lives" from "LIVES": front ends show the descriptions in their own menus.
std::string titleFor(std::string_view name) {
    std::string t;
    for (std::size_t i = 0; i < name.size(); i++)
        t += i == 0 ? name[i] : static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return t;
}

// "1 COIN 1 CREDIT" -> "1 coin 1 credit": menus show words, not the
// switch screen's capitals.
std::string labelFor(std::string_view name) {
    std::string t;
    for (const char ch : name) t += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t;
}

std::vector<Option> build() {
    std::vector<Option> all{
        {ViewKey, "View", "View",
         "Landscape: the field with the QUELBAR+ panels beside it. Classic: the upright screen alone.",
         VideoCategory, {{"landscape", "Landscape"}, {"classic", "Classic (upright)"}}, "", -1},
        {PanelsKey, "QUELBAR+ panels", "QUELBAR+ panels (landscape view)",
         "The play statistics beside the field, in the landscape view.", VideoCategory, {{"on", "On"}, {"off", "Off"}},
         "", -1},
    };
    const dipui::Spec& spec = dipui::MachineSpec();
    for (std::size_t i = 0; i < spec.Fields.size(); i++) {
        const dipui::Field& f = spec.Fields[i];
        // A bank outside the table counts as one whose default is 0.
        const auto bank = static_cast<std::size_t>(f.Bank);
        const std::uint8_t def = bank < spec.Banks.size() ? spec.Banks[bank].Default : 0;
        // A front end takes the first value as the default: the machine's own.
        std::vector<const dipui::Setting*> order;
        for (const dipui::Setting& s : f.Settings) order.push_back(&s);
        // Stable, so the other settings keep the table's order: 3, 4, 5, 6 with default 5 becomes
        // 5, 3, 4, 6. Values are compared in their place under the mask, not shifted down. If none
        // matches, the table's first setting stays in front and becomes the default.
        std::stable_partition(order.begin(), order.end(),
                              [&](const dipui::Setting* s) { return s->Value == (def & f.Mask); });
        Option o{keyFor(f.Name),
                 titleFor(f.Name),
                 titleFor(f.Name) + " (at the next reset)",
                 "A switch of the board: the game reads it at the next reset.",
                 MachineCategory,
                 {},
                 "",
                 static_cast<std::int64_t>(i)};
        // The name goes in unaltered, because Take finds the setting again by an exact match; only
        // the label is lowered.
        for (const dipui::Setting* st : order) o.Values.push_back({st->Name, labelFor(st->Name)});
        all.push_back(std::move(o));
    }
    for (Option& o : all) {
        // Done last, when Flat and the order of the values are settled: the view gives "View;
        // landscape|classic".
        o.Definition = o.Flat + ";";
        for (std::size_t j = 0; j < o.Values.size(); j++) o.Definition += (j == 0 ? " " : "|") + o.Values[j].Name;
    }
    return all;
}

// Copies an option's values into a fixed array of the interface, ended by
// a null value.
template <std::size_t N>
void fillValues(retro_core_option_value (&to)[N], const Option& o) {
    std::size_t n = 0;
    for (const Value& v : o.Values) {
        // Keeps the last slot for the null value: with N at 128, values after the 127th are
        // dropped.
        if (n + 1 >= N) break;
        to[n++] = {v.Name.c_str(), v.Label.c_str()};
    }
    to[n] = {nullptr, nullptr};
}

}  // namespace

const std::vector<Option>& Options() {
    static const std::vector<Option> all = build();
    return all;
}

std::span<const retro_variable> Variables() {
    static const std::vector<retro_variable> vars = [] {
        std::vector<retro_variable> v;
        for (const Option& o : Options()) v.push_back({o.Key.c_str(), o.Definition.c_str()});
        // The span's size counts this closing entry too.
        v.push_back({nullptr, nullptr});
        return v;
    }();
    return vars;
}

const retro_core_option_definition* DefinitionsV1() {
    static const std::vector<retro_core_option_definition> defs = [] {
        // One entry more than there are options; value initialization leaves its pointers null.
        std::vector<retro_core_option_definition> d(Options().size() + 1);
        for (std::size_t i = 0; i < Options().size(); i++) {
            const Option& o = Options()[i];
            d[i].key = o.Key.c_str();
            d[i].desc = o.Flat.c_str();
            d[i].info = o.Info.c_str();
            fillValues(d[i].values, o);
            // Needs at least one value in every option; front() on an empty list is undefined.
            d[i].default_value = o.Values.front().Name.c_str();
        }
        return d;  // the last one all nulls
    }();
    return defs.data();
}

const retro_core_options_v2* OptionsV2() {
    static std::array<retro_core_option_v2_category, 3> categories{{
        {VideoCategory, "Video", "How the picture is laid out."},
        {MachineCategory, "Machine", "The board's switches, read by the game at the next reset."},
        {nullptr, nullptr, nullptr},
    }};
    static std::vector<retro_core_option_v2_definition> defs = [] {
        std::vector<retro_core_option_v2_definition> d(Options().size() + 1);
        for (std::size_t i = 0; i < Options().size(); i++) {
            const Option& o = Options()[i];
            d[i].key = o.Key.c_str();
            // Outside its category the option says which it belongs to.
            d[i].desc = o.Flat.c_str();
            d[i].desc_categorized = o.Desc.c_str();
            d[i].info = o.Info.c_str();
            d[i].info_categorized = o.Info.c_str();
            d[i].category_key = o.Category;
            fillValues(d[i].values, o);
            d[i].default_value = o.Values.front().Name.c_str();
        }
        return d;
    }();
    // Static like the two arrays it points to, so the returned pointer stays good after the call.
    static retro_core_options_v2 all{categories.data(), defs.data()};
    return &all;
}

void Take(Choice& c, const Option& o, const char* value) {
    if (value == nullptr) return;
    const std::string_view v = value;
    if (o.Key == ViewKey) {
        // An unknown name leaves the view already in c.
        if (const auto view = cabinet::ViewNamed(v)) c.View = *view;
        return;
    }
    if (o.Key == PanelsKey) {
        if (v == "on") c.Plus = true;
        if (v == "off") c.Plus = false;
        return;
    }
    const dipui::Spec& spec = dipui::MachineSpec();
    if (o.Field < 0 || static_cast<std::size_t>(o.Field) >= spec.Fields.size()) return;
    const dipui::Field& f = spec.Fields[static_cast<std::size_t>(o.Field)];
    for (const dipui::Setting& s : f.Settings) {
        if (s.Name != v) continue;
        c.Mask |= f.Mask;
        // Replaces this field's bits and keeps the others: Bits 0x03 with mask 0x0C and value 0x08
        // gives 0x0B.
        c.Bits = static_cast<std::uint8_t>((c.Bits & ~f.Mask) | (s.Value & f.Mask));
        return;
    }
}

std::uint8_t ChangedSwitches(const Choice& a, const Choice& b) {
    std::uint8_t m = 0;
    for (const dipui::Field& f : dipui::MachineSpec().Fields) {
        const std::uint8_t own = a.Mask & f.Mask;
        // A field counts when b had no full answer for it or its bits differ, and then all of its
        // bits are reported: with mask 0x0C answered in both, 0x08 against 0x0C differs in 0x04
        // but adds 0x0C. A field not answered in a adds nothing.
        if (own != 0 && (own != (b.Mask & f.Mask) || ((a.Bits ^ b.Bits) & own) != 0)) m |= own;
    }
    return m;
}

}  // namespace libretro
