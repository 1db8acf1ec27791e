// SPDX-License-Identifier: MIT
#include "window/main_window.h"

#include "conversion/conversion.h"

#include "conversion/platform/failures.h"
#include "conversion/platform/file_names.h"

#include <exception>
#include <new>

namespace quentra {
namespace main_window {

const SaveEntry &SaveEntryOf(formats::OutputFormat format) { return kSaveFilter[SaveEntryIndex(format)]; }

std::size_t SaveEntryIndex(formats::OutputFormat format) {
    for (std::size_t i = 0; i < kSaveFilter.size(); ++i)
        if (kSaveFilter[i].format == format)
            return i;
    return 0;
}

namespace {

// Where the extension's dot sits in `path`, or npos.
std::string::size_type ExtensionDot(const std::string &path) {
    const std::string::size_type nameStart = SplitNotesFileName(path).folder.size();
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart || dot + 1 == path.size())
        return std::string::npos;
    return dot;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool HasExtension(const std::string &path) { return ExtensionDot(path) != std::string::npos; }

std::optional<formats::OutputFormat> FormatOfExtension(const std::string &fileName) {
    const std::string::size_type dot = ExtensionDot(fileName);
    if (dot == std::string::npos)
        return std::nullopt;
    std::string extension = fileName.substr(dot + 1);
    for (char &c : extension)
        c = Lower(c);
    for (const SaveEntry &entry : kSaveFilter)
        if (extension == entry.extension)
            return entry.format;
    return std::nullopt;
}

std::string SwapExtension(const std::string &fileName, formats::OutputFormat format) {
    const std::string::size_type dot = ExtensionDot(fileName);
    if (dot == std::string::npos)
        return fileName;
    return fileName.substr(0, dot + 1) + SaveEntryOf(format).extension;
}

OutputChoice ConfirmedOutput(const std::string &fileName, formats::OutputFormat chosenEntry) {
    if (!HasExtension(fileName))
        return {fileName + "." + SaveEntryOf(chosenEntry).extension, chosenEntry};
    return {fileName, FormatOfExtension(fileName).value_or(chosenEntry)};
}

std::string WithLineBreaks(const std::string &text, const char *lineBreak) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\r')
            result += lineBreak;
        else
            result += c;
    }
    return result;
}

std::optional<std::string> FailureOf(const std::function<void()> &work) {
    try {
        work();
    } catch (const std::bad_alloc &) {
        return std::string(kOutOfMemory);
    } catch (const TemporaryFolderFileFailure &failure) {
        // Not the output's failure: the box says which folder failed.
        return failure.FileName() + ": " + FailureReportText(failure.what());
    } catch (const std::exception &failure) {
        return FailureReportText(failure.what());
    }
    return std::nullopt;
}

} // namespace main_window
} // namespace quentra
