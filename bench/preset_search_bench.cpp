// The preset browser's refresh of its result list over 100,000 presets: a text search with three
// filters on (two banks, a type, a characteristic), as the search bar's callback runs it: the result
// list and the names each filter still offers. Timed both ways: the pass over the preset columns
// kept in memory (the product's way) and the SQL queries it is held to (the reference). Each
// repetition times one refresh; the aggregates give its median and 99th percentile. A third
// benchmark times the first search after the columns were marked changed (read in full).
#include "BenchReference.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetSearchIndex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

BENCH_REFERENCE("the SQL queries the pass over the columns in memory is held to (SearchWithThreeFilters/sql)");

namespace fs = std::filesystem;
using namespace Norvane::JuceNorvaneLib;

namespace {

constexpr int kPresets = 100000;
constexpr int kBanks = 50;
constexpr int kRepetitions = 200;

void Run(Database& inDatabase, const std::string& inSql)
{
    if (inDatabase.execute(inSql) != 0)
        std::abort();
}

// A database of 100,000 presets made once per process, written by SQL inside the database: bank i
// % 50 (bank 1 is "Rock'n Roll"), type i % 11, designer i % 10, two characteristics and one tag
// each; one name in 13 contains "Warm".
class GeneratedDatabase
{
public:
    GeneratedDatabase()
    {
        mRoot = fs::temp_directory_path() / ("brisquel-preset-search-bench-" + std::to_string(::getpid()));
        fs::remove_all(mRoot);
        fs::create_directories(mRoot);
        mController = std::make_unique<PresetBrowserController>((mRoot / "db.db3").string(), nullptr,
                                                                std::vector<std::string>{"Brisquel 2"}, false, false,
                                                                false);
        mController->PopulateAllVariations();
        Database& database = mController->GetDatabase();
        Transaction transaction(database);
        const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ";
        Run(database, numbers + std::to_string(kBanks - 1) +
                          ") INSERT INTO Packs (key_id, name, factory) SELECT i + 1, CASE i WHEN 1 THEN "
                          "'Rock''n Roll' ELSE 'Bank ' || i END, i % 2 FROM n");
        const char* types[] = {"Bass", "Brass", "Keys", "Lead", "Organ", "Pad", "Percussion", "Sequence", "SFX",
                               "Strings", "Template"};
        for (int t = 0; t < 11; ++t)
            database.execute("INSERT INTO Types (key_id, name) VALUES (?, ?)", {SqlValue(t + 1), SqlValue(types[t])});
        Run(database, numbers + "9) INSERT INTO Sound_Designers (key_id, name) SELECT i + 1, 'Designer ' || i FROM n");
        Run(database, numbers +
                          "19) INSERT INTO Characteristics (key_id, name) SELECT i + 1, CASE i WHEN 0 THEN 'Bright' "
                          "ELSE 'Style ' || i END FROM n");
        Run(database, numbers + "29) INSERT INTO Tags (key_id, name) SELECT i + 1, 'Tag ' || i FROM n");
        Run(database, numbers + std::to_string(kPresets - 1) +
                          ") INSERT INTO Preset_Id (key_id, name, type, instrument_key, sound_designer, pack, comment, "
                          "file_path, time_last_save) SELECT i + 1, 'Preset ' || i || CASE i % 13 WHEN 0 THEN ' Warm "
                          "Pad' ELSE '' END, 1 + i % 11, 28, 1 + i % 10, 1 + i % 50, 'comment ' || i, '/presets/' || "
                          "i, '1000' FROM n");
        Run(database, "INSERT INTO Preset_Characteristics (preset_key, characteristic_key) SELECT key_id, 1 + key_id "
                      "% 4 FROM Preset_Id");
        Run(database, "INSERT OR IGNORE INTO Preset_Characteristics (preset_key, characteristic_key) SELECT key_id, "
                      "5 + (key_id / 7) % 16 FROM Preset_Id");
        Run(database, "INSERT INTO Preset_Tags (preset_key, tag_key) SELECT key_id, 1 + key_id % 30 FROM Preset_Id");
        if (!transaction.Commit())
            std::abort();

        mController->UpdateSmartFilledControllers(false);
    }
    ~GeneratedDatabase()
    {
        mController.reset();
        std::error_code error;
        fs::remove_all(mRoot, error);
    }

    PresetBrowserController& Controller() { return *mController; }

private:
    fs::path mRoot;
    std::unique_ptr<PresetBrowserController> mController;
};

GeneratedDatabase& Generated()
{
    static GeneratedDatabase database;
    return database;
}

PresetBrowserController& BrowserWithThreeFilters(PresetBrowserController::SearchPath inPath)
{
    PresetBrowserController& browser = Generated().Controller();
    browser.GetPacksController().SetSelectedNames({"Rock'n Roll", "Bank 14"}, false);
    browser.GetTypesController().SetSelectedNames({"Lead"}, false);
    browser.GetCharacteristicsController().SetSelectedNames({"Bright"}, false);
    browser.SetSearchText("warm pad");
    browser.SetSearchPath(inPath);
    browser.filterResultList(true, false); // the columns are read before the timing
    return browser;
}

void SearchWithThreeFilters(benchmark::State& ioState, PresetBrowserController::SearchPath inPath)
{
    PresetBrowserController& browser = BrowserWithThreeFilters(inPath);
    size_t rows = 0;
    for (auto _ : ioState)
    {
        browser.filterResultList(true, false);
        rows = browser.GetResultRows().size();
    }
    if (rows == 0)
        ioState.SkipWithError("the search found nothing");
    ioState.counters["rows"] = static_cast<double>(rows);
}

void FirstSearchReadingEveryRow(benchmark::State& ioState)
{
    PresetBrowserController& browser = BrowserWithThreeFilters(PresetBrowserController::SearchPath::kMemory);
    PresetSearchIndex* index = browser.GetDatabase().GetSearchIndex();
    if (!index)
    {
        ioState.SkipWithError("no preset columns");
        return;
    }
    for (auto _ : ioState)
    {
        ioState.PauseTiming();
        index->MarkAllChanged();
        ioState.ResumeTiming();
        browser.filterResultList(true, false);
    }
}

double Percentile99(const std::vector<double>& inValues)
{
    std::vector<double> sorted = inValues;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(sorted.size())))];
}

} // namespace

BENCHMARK_CAPTURE(SearchWithThreeFilters, memory, PresetBrowserController::SearchPath::kMemory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ComputeStatistics("p99", Percentile99)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(SearchWithThreeFilters, sql, PresetBrowserController::SearchPath::kSql)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ComputeStatistics("p99", Percentile99)
    ->ReportAggregatesOnly(true);
BENCHMARK(FirstSearchReadingEveryRow)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
