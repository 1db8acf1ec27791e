// SPDX-License-Identifier: MIT
#include "cli/summary_json.h"

#include "conversion/messages.h"

#include <cstddef>

namespace quentra::cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendEscape(std::string &out, unsigned value) {
    out += "\\u00";
    out += kHex[(value >> 4) & 0xF];
    out += kHex[value & 0xF];
}

// The length of the valid UTF-8 sequence at `at`, 0 when none starts there.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    char32_t value;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // No overlong forms, no surrogates, nothing beyond U+10FFFF.
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

class Object {
  public:
    void Raw(const char *key, const std::string &json) {
        text_ += text_.empty() ? "{" : ",";
        text_ += JsonString(key) + ":" + json;
    }
    void String(const char *key, std::string_view value) { Raw(key, JsonString(value)); }
    void Number(const char *key, std::size_t value) { Raw(key, std::to_string(value)); }
    void Bool(const char *key, bool value) { Raw(key, value ? "true" : "false"); }
    std::string Close() const { return (text_.empty() ? "{" : text_) + "}"; }

  private:
    std::string text_;
};

std::string Array(const std::vector<std::string> &items, bool strings) {
    std::string json = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        json += (i ? "," : "") + (strings ? JsonString(items[i]) : items[i]);
    return json + "]";
}

// A record or key value of the range: a number where the output's column
// is numeric, else the text read in the code page.
std::string RangeValue(const std::string &value, const SummaryRecord &record) {
    if (record.numericRange || (record.report && record.report->numericKey))
        return value;
    return JsonString(record.codePage->Decode(value));
}

// The notices, in the order and words of the converter's lines.
std::string Notices(const SummaryRecord &record) {
    const formats::FormatReport &report = *record.report;
    const std::vector<std::string> lines = ConversionNotices(record.format, report, true);
    std::size_t line = 0;
    std::vector<std::string> notices;
    const auto add = [&](const char *kind, std::size_t count, const std::string &example, std::size_t row) {
        Object notice;
        notice.String("kind", kind);
        notice.Number("count", count);
        notice.String("example", example);
        if (row > 0)
            notice.Number("row", row);
        notice.String("text", line < lines.size() ? lines[line] : std::string());
        ++line;
        notices.push_back(notice.Close());
    };
    if (report.replaced > 0)
        add("replaced_characters", report.replaced, report.replacedExample, 0);
    if (report.undefined > 0)
        add("undefined_bytes", report.undefined, report.undefinedExample, 0);
    if (report.continuedNotes > 0)
        add("continued_notes", report.continuedNotes, report.continuedExample, report.continuedRow);
    if (!report.defaultCodePage.empty())
        add("default_code_page", report.bytesAbove127, report.above127Example, 0);
    return Array(notices, false);
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = SequenceLength(text, at);
        if (length == 0) {
            AppendEscape(out, byte); // no character of UTF-8: the character of its number
            ++at;
            continue;
        }
        if (length == 1) {
            if (byte == '"' || byte == '\\') {
                out += '\\';
                out += static_cast<char>(byte);
            } else if (byte == '\n') {
                out += "\\n";
            } else if (byte == '\r') {
                out += "\\r";
            } else if (byte == '\t') {
                out += "\\t";
            } else if (byte < 0x20 || byte == 0x7F) {
                AppendEscape(out, byte);
            } else {
                out += static_cast<char>(byte);
            }
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            // C1 controls: seen escaped, whatever a terminal would do with them.
            AppendEscape(out, static_cast<unsigned char>(text[at + 1]));
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out + "\"";
}

std::string SummaryJson(const SummaryRecord &record) {
    Object object;
    object.String("kind", record.kind);
    if (record.kind == "table")
        object.Raw("notes_files", Array(record.notesFiles, true));
    else
        object.String("notes_file", record.notesFile);
    object.String("output", record.output);
    if (!record.table.empty())
        object.String("table", record.table);
    object.String("format", formats::FormatName(record.format));
    object.Number("status", static_cast<std::size_t>(record.status));
    object.Bool("converted", record.facts != nullptr && record.status == 0);
    if (!record.failure.empty()) {
        object.String("failure", record.failure);
        object.String("failure_file", record.failureFile);
    }
    if (record.facts) {
        const SummaryFacts &facts = *record.facts;
        const formats::CodePage &page = *record.codePage;
        if (record.kind == "table") {
            std::vector<std::string> decoded;
            for (const std::string &name : record.dataFiles)
                decoded.push_back(page.Decode(name));
            object.Raw("data_files", Array(decoded, true));
        } else {
            object.String("data_file", page.Decode(facts.recFileName));
        }
        object.String("mode", facts.recordMode ? "record" : "key_field");
        if (!facts.recordMode)
            object.String("key_field", page.Decode(facts.keyField));
        object.Number("notes", facts.notes);
        object.Number("cases", facts.cases.cases);
        object.String("first_note", page.Decode(facts.firstNoteTime));
        object.String("last_note", page.Decode(facts.lastNoteTime));
        object.Raw("lowest", RangeValue(facts.cases.lowest, record));
        object.Raw("highest", RangeValue(facts.cases.highest, record));
        object.String("code_page", page.Name());
        object.Bool("code_page_named", record.codePageNamed);
        if (record.report) {
            object.Raw("columns", Array(record.report->columns, true));
            object.Raw("notices", Notices(record));
        }
    }
    return object.Close();
}

} // namespace quentra::cli
