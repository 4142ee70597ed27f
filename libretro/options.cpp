#include "options.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "dipui/model.h"

namespace libretro {

namespace {

// "BONUS LIFE" -> "quelbar_bonus_life"
std::string keyFor(std::string_view name) {
    std::string k = "quelbar_";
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

std::vector<Option> build() {
    std::vector<Option> all{
        {ViewKey, "View; landscape|classic", -1},
        {PanelsKey, "QUELBAR+ panels (landscape view); on|off", -1},
    };
    const dipui::Spec& spec = dipui::MachineSpec();
    for (std::size_t i = 0; i < spec.Fields.size(); i++) {
        const dipui::Field& f = spec.Fields[i];
        const auto bank = static_cast<std::size_t>(f.Bank);
        const std::uint8_t def = bank < spec.Banks.size() ? spec.Banks[bank].Default : 0;
        // A front end takes the first value as the default: the machine's own.
        std::vector<const dipui::Setting*> order;
        for (const dipui::Setting& s : f.Settings) order.push_back(&s);
        std::stable_partition(order.begin(), order.end(),
                              [&](const dipui::Setting* s) { return s->Value == (def & f.Mask); });
        std::string d = titleFor(f.Name) + " (at the next reset);";
        for (std::size_t j = 0; j < order.size(); j++) d += (j == 0 ? " " : "|") + order[j]->Name;
        all.push_back({keyFor(f.Name), d, static_cast<std::int64_t>(i)});
    }
    return all;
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
        v.push_back({nullptr, nullptr});
        return v;
    }();
    return vars;
}

void Take(Choice& c, const Option& o, const char* value) {
    if (value == nullptr) return;
    const std::string_view v = value;
    if (o.Key == ViewKey) {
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
        c.Bits = static_cast<std::uint8_t>((c.Bits & ~f.Mask) | (s.Value & f.Mask));
        return;
    }
}

std::uint8_t ChangedSwitches(const Choice& a, const Choice& b) {
    std::uint8_t m = 0;
    for (const dipui::Field& f : dipui::MachineSpec().Fields) {
        const std::uint8_t own = a.Mask & f.Mask;
        if (own != 0 && (own != (b.Mask & f.Mask) || ((a.Bits ^ b.Bits) & own) != 0)) m |= own;
    }
    return m;
}

}  // namespace libretro
