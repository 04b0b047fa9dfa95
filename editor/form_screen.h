// The editor's form screens as data: a box, a title, the help line, and the fields, each with
// its label, its place and picture, and the record's member it edits.
#pragma once

#include "editor/editor.h"
#include "toolkit/colour_schemes.h"
#include "toolkit/form.h"

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace trevanti::editor {

struct Label {
    int x;
    int y;
    const char* text;
};

struct FormLayout {
    int x1, y1, x2, y2; // the double-line box
    int title_x, title_y;
    int help_y; // row of "Enter data and press F10 to complete input"
};

enum class Picture { Text, Upper, Level };

struct FieldPlace {
    int x;
    int y;
    int width;
    Picture picture;
};

// The record's member a field edits: its value put into the form and taken back.
template <class Record> struct FieldMember {
    void (*show)(toolkit::Form& form, int n, const Record& record);
    void (*take)(const toolkit::Form& form, int n, Record& record);
};

template <class T> struct MemberPointer;
template <class R, class M> struct MemberPointer<M R::*> {
    using Record = R;
    using Type = M;
};

// The member a field edits, or with an index the element of an array member.
template <auto Member, int Index> auto& FieldValue(auto& record) {
    if constexpr (Index < 0)
        return record.*Member;
    else
        return (record.*Member)[Index];
}

// The member (with an index, the element of an array member) a field edits: a text, or a
// level as its number.
template <auto Member, int Index = -1>
constexpr FieldMember<typename MemberPointer<decltype(Member)>::Record> Edits() {
    using Record = typename MemberPointer<decltype(Member)>::Record;
    return {[](toolkit::Form& form, int n, const Record& record) {
                const auto& value = FieldValue<Member, Index>(record);
                if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(value)>>)
                    form.set_number(n, value);
                else
                    form.set_text(n, value);
            },
            [](const toolkit::Form& form, int n, Record& record) {
                auto& value = FieldValue<Member, Index>(record);
                using Value = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_integral_v<Value>)
                    value = static_cast<Value>(form.number(n));
                else
                    value = form.text(n);
            }};
}

// One field of a form: its label, its place, the member it edits, and whether only the edit
// form has it (the add form leaves it out; its label is drawn all the same).
template <class Record> struct FormField {
    Label label;
    FieldPlace place;
    FieldMember<Record> member;
    bool edit_only = false;
};

// Clears the screen and draws the layout with the labels in the colours of the display kind,
// which it returns.
const toolkit::FormColours& DrawFormScreen(toolkit::Screen& screen, const FormLayout& layout,
                                           std::string_view title, std::span<const Label> labels);

// The fields in table order, each linked to the next and the previous (round the ends), Esc
// allowed. A level is a whole number 0 to 255, right-justified, erased at the first key.
toolkit::Form MakeForm(const toolkit::FormColours& colours, std::span<const FieldPlace> fields);

// The fields of a form on one record: drawn, filled from the record, and taken back into it.
template <class Record> class RecordForm {
  public:
    // adding leaves out the edit-only fields.
    RecordForm(std::span<const FormField<Record>> fields, bool adding = false) {
        for (const FormField<Record>& f : fields) {
            labels_.push_back(f.label);
            if (adding && f.edit_only) continue;
            places_.push_back(f.place);
            members_.push_back(f.member);
        }
    }

    // Draws the screen and makes the form, filled from the record.
    toolkit::Form open(toolkit::Screen& screen, const FormLayout& layout, std::string_view title,
                       const Record& record) {
        colours_ = &DrawFormScreen(screen, layout, title, labels_);
        toolkit::Form form = MakeForm(*colours_, places_);
        for (std::size_t i = 0; i < members_.size(); ++i)
            members_[i].show(form, static_cast<int>(i) + 1, record);
        return form;
    }

    void take(const toolkit::Form& form, Record& record) const {
        for (std::size_t i = 0; i < members_.size(); ++i)
            members_[i].take(form, static_cast<int>(i) + 1, record);
    }

    const toolkit::FormColours& colours() const { return *colours_; }

  private:
    std::vector<Label> labels_;
    std::vector<FieldPlace> places_;
    std::vector<FieldMember<Record>> members_;
    const toolkit::FormColours* colours_ = nullptr;
};

// Clears the screen, sounds the signal, writes the message and waits for a key.
void ShowNotice(EditorContext& ctx, std::string_view message);

// Refuses to add a 256th entry to a file.
void RefuseFullFile(EditorContext& ctx, std::string_view what);

// The pack screen under the editor's title line: each record's number as it is looked at,
// then how many were marked deleted (exactly "Y"). Returns the records that stay.
template <class Record>
std::vector<Record> PackRecords(toolkit::Screen& screen, std::string_view heading,
                                const std::vector<Record>& records) {
    screen.clear();
    screen.write(5, 5, TITLE_LINE, 15, 0);
    screen.write(5, 6, heading, 15, 0);
    screen.write(5, 8, "Packing ... ", 3, 0);
    screen.write(7, 10, "Record Number: ", 12, 0);
    std::vector<Record> kept;
    int deleted = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        screen.write(22, 10, std::to_string(i + 1), 14, 0);
        if (records[i].is_deleted())
            ++deleted;
        else
            kept.push_back(records[i]);
    }
    screen.write(7, 11, "Total Deleted Records: ", 12, 0);
    screen.write(30, 11, std::to_string(deleted), 14, 0);
    return kept;
}

} // namespace trevanti::editor
