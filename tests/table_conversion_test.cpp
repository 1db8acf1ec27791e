// SPDX-License-Identifier: MIT
// Several notes files into one table through the library (ConvertTable):
// one header row and every file's rows in order, whatever the chunks;
// files that identify their records differently refused before anything
// is written; a file not converted leaves the old output as it was.
#include "conversion/conversion.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

using namespace quentra;
using namespace quentra::test;

namespace {

const std::string kClinic = "Data entry notes for clinic.rec\r\n----\r\n"
                            "12.05.04 09:41 Record 17  Field: WEIGHT : estimated\r\n"
                            "value from the card\r\n"
                            "12.05.04 09:50 Record 5  Field: AGE : asked twice\r\n";
const std::string kWard = "Data entry notes for ward.rec\r\n----\r\n"
                          "12.05.04 11:00 Record 3  Field: AGE : unknown\r\n"
                          "12.05.04 11:05 Record 17  Field: AGE : again\r\n";
const std::string kKeys = "Data entry notes for keys.rec\r\n----\r\n"
                          "12.05.04 09:41 Record 1 (PATIENT = 302)  Field: AGE : asked\r\n";
const std::string kOtherKeys = "Data entry notes for keys.rec\r\n----\r\n"
                               "12.05.04 09:41 Record 1 (CASE = 302)  Field: AGE : asked\r\n";

std::vector<TableInput> Inputs(const TempDir &dir, const std::vector<std::string> &names) {
    std::vector<TableInput> inputs;
    for (const std::string &name : names)
        inputs.push_back({dir.File(name), nullptr});
    return inputs;
}

TEST(TableConversion, OneHeaderRowAndEveryFilesRowsInOrder) {
    TempDir dir;
    WriteFile(dir.File("clinic.not"), kClinic);
    WriteFile(dir.File("ward.not"), kWard);
    struct Case {
        formats::OutputFormat format;
        std::string expected;
    } cases[] = {
        {formats::OutputFormat::Tsv,
         "recfile\ttime\trecord\tfield\tnote\r\n"
         "clinic.rec\t12.05.04 09:41\t17\tWEIGHT\testimated; value from the card\r\n"
         "clinic.rec\t12.05.04 09:50\t5\tAGE\tasked twice; \r\n"
         "ward.rec\t12.05.04 11:00\t3\tAGE\tunknown; \r\n"
         "ward.rec\t12.05.04 11:05\t17\tAGE\tagain; \r\n"},
        {formats::OutputFormat::Csv,
         "\xEF\xBB\xBF\"recfile\",\"time\",\"record\",\"field\",\"note\"\r\n"
         "\"clinic.rec\",\"12.05.04 09:41\",\"17\",\"WEIGHT\",\"estimated\nvalue from "
         "the card\"\r\n"
         "\"clinic.rec\",\"12.05.04 09:50\",\"5\",\"AGE\",\"asked twice\"\r\n"
         "\"ward.rec\",\"12.05.04 11:00\",\"3\",\"AGE\",\"unknown\"\r\n"
         "\"ward.rec\",\"12.05.04 11:05\",\"17\",\"AGE\",\"again\"\r\n"},
    };
    for (const Case &c : cases) {
        // Chunks of a few bytes: every file in many pieces on several threads.
        for (std::size_t chunkSize : {std::size_t{1}, std::size_t{7}, NotesConversion::kChunkSize}) {
            NotesConversion conversion(chunkSize);
            std::vector<TableFile> files = conversion.ConvertTable(
                Inputs(dir, {"clinic.not", "ward.not"}), {c.format, nullptr}, nullptr, dir.File("out"));
            ASSERT_EQ(files.size(), 2u);
            ASSERT_TRUE(files[0].read && files[1].read) << chunkSize;
            conversion.Finish();
            EXPECT_EQ(ReadFile(dir.File("out")), c.expected) << chunkSize;

            EXPECT_EQ(files[0].facts.notes, 2u);
            EXPECT_EQ(files[0].facts.cases.cases, 2u);
            EXPECT_EQ(files[0].facts.cases.lowest, "5");
            EXPECT_EQ(files[0].facts.lastNoteTime, "12.05.04 09:50");
            EXPECT_EQ(files[1].facts.recFileName, "ward.rec");
            EXPECT_EQ(files[1].facts.cases.lowest, "3");
            // The whole table: record 17 in both files is one case.
            const SummaryFacts &table = conversion.Facts();
            EXPECT_EQ(table.notes, 4u);
            EXPECT_EQ(table.cases.cases, 3u);
            EXPECT_EQ(table.cases.lowest, "3");
            EXPECT_EQ(table.cases.highest, "17");
            EXPECT_EQ(table.recFileName, "clinic.rec, ward.rec");
            EXPECT_EQ(table.firstNoteTime, "12.05.04 09:41");
            EXPECT_EQ(table.lastNoteTime, "12.05.04 11:05");
        }
    }
}

TEST(TableConversion, DifferentModesAreRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    WriteFile(dir.File("clinic.not"), kClinic);
    WriteFile(dir.File("keys.not"), kKeys);
    WriteFile(dir.File("other.not"), kOtherKeys);
    const std::vector<std::vector<std::string>> refused = {
        {"clinic.not", "keys.not"},             // record numbers and a key field
        {"keys.not", "other.not"},              // two key fields
        {"keys.not", "keys.not", "clinic.not"}, // the third differs from the first
    };
    for (const std::vector<std::string> &names : refused) {
        WriteFile(dir.File("out"), "earlier output");
        NotesConversion conversion;
        try {
            conversion.ConvertTable(Inputs(dir, names), {formats::OutputFormat::Tsv, nullptr}, nullptr,
                                    dir.File("out"));
            ADD_FAILURE() << names.back() << " not refused";
        } catch (const TableModesDiffer &differ) {
            EXPECT_EQ(differ.First(), dir.File(names.front()));
            EXPECT_EQ(differ.Second(), dir.File(names.back()));
        }
        EXPECT_EQ(ReadFile(dir.File("out")), "earlier output");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 4);
    }
}

TEST(TableConversion, AFileNotConvertedLeavesTheOldOutput) {
    TempDir dir;
    WriteFile(dir.File("clinic.not"), kClinic);
    WriteFile(dir.File("ward.not"), kWard);
    WriteFile(dir.File("empty.not"), "Data entry notes for e.rec\r\n----\r\n");
    for (const char *bad : {"missing.not", "empty.not"}) {
        WriteFile(dir.File("out"), "earlier output");
        NotesConversion conversion;
        std::vector<TableFile> files =
            conversion.ConvertTable(Inputs(dir, {"clinic.not", bad, "ward.not"}),
                                    {formats::OutputFormat::Csv, nullptr}, nullptr, dir.File("out"));
        ASSERT_EQ(files.size(), 3u);
        // Found before any file is read whole: none is.
        EXPECT_FALSE(files[0].read || files[1].read || files[2].read);
        EXPECT_FALSE(files[0].failure || files[0].stop);
        EXPECT_TRUE(files[1].failure || files[1].stop) << bad;
        EXPECT_FALSE(files[2].failure || files[2].stop);
        EXPECT_THROW(conversion.Finish(), std::logic_error);
        EXPECT_EQ(ReadFile(dir.File("out")), "earlier output");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 4);
    }
}

} // namespace
