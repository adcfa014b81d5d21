// The hostile GUI sweep: every widget cell of the gallery's GUI file is built alone by the
// controller's builder, with each of its numeric attributes replaced in turn by a hostile value.
// Every case runs in a worker process watched by this test (a case that takes more than a few
// seconds is a hang, a worker that dies is a crash). A case passes when it is refused with a
// message naming the file and line, the element and the attribute, or when it is built and painted
// at 300x200 and at 2000x1500 within 200 ms of the cell's own baseline (the process's CPU time,
// wider under the address sanitizer, see TimeMarginMs) and 200 MB. A case that looks slow is timed
// again in turn with its baseline, the quickest runs compared.
#include "ControllerTestTools.h"
#include "Sanitizers.h"

#include "GUI/JucedUIBuilder.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace ControllerTests;
using Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent;
namespace fs = std::filesystem;

void PrepareGalleryFolder(ControllerFolder& ioFolder);

namespace {

// One case: a cell of a family, built with one attribute of one of its elements replaced (none
// for the cell's baseline).
struct Case
{
    int mCell = 0;
    std::string mFamilyTag; // the family's opening tag
    std::string mCellLine;  // the cell's line, the value replaced
    std::string mElement;   // the element whose attribute is replaced
    std::string mAttribute; // empty: the baseline
    std::string mValue;
    std::string mTitle;     // the cell's title
    std::string mCompanion; // the line of an earlier cell it finds by name (built first), or empty
};

// What a worker reports of a case.
struct Outcome
{
    std::string mStatus; // "built", "refused", "hang", "crash"
    double mMilliseconds = 0.0;
    double mMegabytes = 0.0;
    std::string mMessage;
    // The cell's baseline timed again beside a case that first looked slow; negative when not.
    double mReferenceMilliseconds = -1.0;
};

// The hostile values: all of them for attributes whose value is a whole number or a fraction.
const std::vector<std::string> kHostileValues = {"0",    "-1",  "1e-9", "1e9", "2147483648", "-2147483649", "9.3e18",
                                                 "1e308", "nan", "inf",  "-inf", "",          "abc"};
// The attributes every widget has: swept on a sample of cells only.
const std::set<std::string> kCommonAttributes = {"x", "y", "w", "h", "border", "rounded-corners",
                                                 "rounded-corners-size"};
constexpr int kCommonSampleCells = 10;
// Cells that find another cell of their family by name: built alone, that one comes first.
const std::map<std::string, std::string> kCompanions = {{"combobox-custom", "combobox-custom Panel"},
                                                        {"highlightcontainer", "Highlight Overlay"}};
constexpr double kTimeMarginMs = 200.0;
constexpr double kMemoryMarginMb = 200.0;
constexpr auto kCaseTimeLimit = std::chrono::seconds(5);

std::string ReadText(const fs::path& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& inText)
{
    std::vector<std::string> lines;
    std::stringstream stream(inText);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Split(const std::string& inText, char inSeparator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = inText.find(inSeparator, start)) != std::string::npos; start = at + 1)
        parts.push_back(inText.substr(start, at - start));
    parts.push_back(inText.substr(start));
    return parts;
}

const std::regex kTag(R"re(<([A-Za-z_][\w\-]*)((?:\s+[\w\-:]+\s*=\s*"[^"]*")*)\s*/?>)re");
const std::regex kAttribute(R"re(([\w\-:]+)\s*=\s*"([^"]*)")re");
const std::regex kNumber(R"(-?[0-9]*\.?[0-9]+)");

// The tags of a text whose attributes repeat a name (not well-formed XML, which rapidxml takes).
std::vector<std::string> TagsWithRepeatedAttributes(const std::string& inText)
{
    std::vector<std::string> found;
    for (auto tag = std::sregex_iterator(inText.begin(), inText.end(), kTag); tag != std::sregex_iterator(); ++tag)
    {
        const std::string attributes = (*tag)[2].str();
        std::set<std::string> names;
        for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), kAttribute); a != std::sregex_iterator(); ++a)
            if (!names.insert((*a)[1].str()).second)
                found.push_back(tag->str().substr(0, 120));
    }
    return found;
}

// The lines of a GUI text without its comments, each cell written over several lines (deeper
// lines, its closing tag) joined into one.
std::vector<std::string> CellLines(const std::string& inText)
{
    std::vector<std::string> lines;
    bool inComment = false;
    for (const std::string& line : Lines(inText))
    {
        if (inComment || line.find("<!--") != std::string::npos)
        {
            inComment = line.find("-->") == std::string::npos;
            continue;
        }
        if (!lines.empty() && (line.rfind("\t\t\t\t", 0) == 0 || line.rfind("\t\t\t</", 0) == 0))
        {
            std::string rest = line.substr(line.find_first_not_of('\t'));
            std::replace(rest.begin(), rest.end(), '\t', ' ');
            lines.back() += " " + rest;
        }
        else
            lines.push_back(line);
    }
    return lines;
}

// The cases of the gallery: every cell of every family (its caption apart), its baseline, then
// every numeric attribute of every element of the cell with every hostile value.
std::vector<Case> MakeCases(const std::string& inGallery)
{
    std::vector<Case> cases;
    std::string family;
    std::map<std::string, std::string> familyCells; // title -> line, of the family's cells so far
    int cell = 0;
    bool inComponents = false;
    for (const std::string& line : CellLines(inGallery))
    {
        if (line.rfind("\t<components", 0) == 0)
            inComponents = true;
        else if (line.rfind("\t</components", 0) == 0)
            inComponents = false;
        if (!inComponents)
            continue;
        if (line.rfind("\t\t<smartcomponent title=\"Family ", 0) == 0)
        {
            family = line.substr(2);
            familyCells.clear();
            continue;
        }
        if (line.rfind("\t\t\t<", 0) != 0 || line.find(" Caption\"") != std::string::npos)
            continue;
        const std::string text = line.substr(3);
        std::smatch title;
        std::regex_search(text, title, std::regex(R"re(title="([^"]*)")re"));
        Case base{cell, family, text, "", "", "", title[1].str(), ""};
        familyCells[base.mTitle] = text;
        if (const auto companion = kCompanions.find(base.mTitle); companion != kCompanions.end())
            base.mCompanion = familyCells[companion->second];
        cases.push_back(base);
        int tagIndex = 0;
        for (auto tag = std::sregex_iterator(text.begin(), text.end(), kTag); tag != std::sregex_iterator(); ++tag, ++tagIndex)
        {
            const std::string element = (*tag)[1].str();
            const size_t attributesAt = static_cast<size_t>(tag->position(2));
            const std::string attributes = (*tag)[2].str();
            for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), kAttribute); a != std::sregex_iterator(); ++a)
            {
                const std::string name = (*a)[1].str();
                const std::string value = (*a)[2].str();
                if (!std::regex_match(value, kNumber))
                    continue;
                if (kCommonAttributes.count(name) && cell >= kCommonSampleCells)
                    continue;
                const size_t valueAt = attributesAt + static_cast<size_t>(a->position(2));
                for (const std::string& hostile : kHostileValues)
                {
                    Case c = base;
                    c.mCellLine = text.substr(0, valueAt) + hostile + text.substr(valueAt + value.size());
                    c.mElement = element;
                    c.mAttribute = name;
                    c.mValue = hostile;
                    cases.push_back(c);
                }
            }
        }
        ++cell;
    }
    return cases;
}

// The case's GUI file: the gallery's head (constants, styles), no shared components nor actions,
// the case's family with its one cell (after its companion). The cell's line number is returned.
int WriteCaseGui(const std::string& inGallery, const Case& inCase, const fs::path& inPath)
{
    std::string head = inGallery.substr(0, inGallery.find("\t<components"));
    const size_t shared = head.find("\t<sharedcomponents>");
    const size_t sharedEnd = head.find("</sharedcomponents>");
    if (shared != std::string::npos && sharedEnd != std::string::npos)
        head.erase(shared, sharedEnd + std::string("</sharedcomponents>").size() - shared);
    int line = 1;
    for (char c : head)
        line += c == '\n' ? 1 : 0;
    std::ofstream file(inPath, std::ios::binary | std::ios::trunc);
    file << head << "\t<components x=\"0\" y=\"0\" w=\"1600\" h=\"3900\">\n"
         << "\t\t" << inCase.mFamilyTag << "\n";
    if (!inCase.mCompanion.empty())
        file << "\t\t\t" << inCase.mCompanion << "\n";
    file << "\t\t\t" << inCase.mCellLine << "\n"
         << "\t\t</smartcomponent>\n\t</components>\n</rootnode>\n";
    return line + (inCase.mCompanion.empty() ? 2 : 3);
}

double ResidentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string OneLine(std::string inText)
{
    for (char& c : inText)
        if (c == '\n' || c == '\t' || c == '\r')
            c = ' ';
    return inText.substr(0, 600);
}

std::string WriteCasesFile(const std::vector<Case>& inCases, const std::vector<size_t>& inIndices, const fs::path& inPath)
{
    std::ofstream file(inPath, std::ios::binary | std::ios::trunc);
    for (size_t index : inIndices)
    {
        const Case& c = inCases[index];
        file << index << '\t' << c.mCell << '\t' << c.mFamilyTag << '\t' << c.mCellLine << '\t' << c.mElement << '\t'
             << c.mAttribute << '\t' << c.mValue << '\t' << c.mTitle << '\t' << c.mCompanion << '\n';
    }
    return inPath.string();
}

Case ReadCase(const std::string& inLine, size_t& outIndex)
{
    const std::vector<std::string> parts = Split(inLine, '\t');
    outIndex = std::stoul(parts.at(0));
    return Case{std::stoi(parts.at(1)), parts.at(2), parts.at(3), parts.at(4),
                parts.at(5),            parts.at(6), parts.at(7), parts.at(8)};
}

// A worker process running the child test over the cases of a file from its first line on.
struct Worker
{
    pid_t mPid = -1;
    fs::path mCases;
    fs::path mResults;
    size_t mSkip = 0; // lines of the cases file already done
};

pid_t StartWorker(const Worker& inWorker)
{
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {self, "--gtest_filter=HostileGuiSweepWorker.RunsItsCases"};
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e)
        variables.emplace_back(*e);
    variables.push_back("BRISQUEL_SWEEP_CASES=" + inWorker.mCases.string());
    variables.push_back("BRISQUEL_SWEEP_RESULTS=" + inWorker.mResults.string());
    variables.push_back("BRISQUEL_SWEEP_SKIP=" + std::to_string(inWorker.mSkip));
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The worker's own output goes nowhere: its results are in its file.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// The time margin of a built case. An AddressSanitizer build runs the same work about four times
// slower (the soft-keyboard cell, built and painted at both sizes: 58 ms, 240 ms under the
// sanitizer), and a loaded machine's stall grows with it: its margin is four times as wide.
constexpr double kSanitizerTimeFactor = 4.0;

double TimeMarginMs()
{
    return kTimeMarginMs * (UnderAddressSanitizer() ? kSanitizerTimeFactor : 1.0);
}

// The CPU time of this process in milliseconds: a build's and its paints' work, which another
// process loading the machine hardly changes, unlike their wall-clock time.
double CpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

// The worker: builds and paints its cases one by one, writing "start" before each and its outcome
// after, so that the watching test knows which case hung or crashed. It runs only when the sweep
// starts it.
TEST(HostileGuiSweepWorker, RunsItsCases)
{
    const char* casesPath = std::getenv("BRISQUEL_SWEEP_CASES");
    const char* resultsPath = std::getenv("BRISQUEL_SWEEP_RESULTS");
    if (!casesPath || !resultsPath)
        GTEST_SKIP() << "started by HostileGuiSweep only";
    const size_t skip = std::strtoul(std::getenv("BRISQUEL_SWEEP_SKIP"), nullptr, 10);
    ASSERT_TRUE(PrepareTestDisplay());
    // An allocation of gigabytes fails here as it would on a user's machine, not by the system's
    // killer (the sanitizer's shadow memory needs the address space).
    if (!UnderAddressSanitizer())
    {
        const rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
        setrlimit(RLIMIT_AS, &limit);
    }
    ControllerFolder folder;
    PrepareGalleryFolder(folder);
    const std::string gallery = ReadText(BRISQUEL_GALLERY_GUI);
    const fs::path guiPath = folder.GetPath() / (ControllerFolder::ModuleBaseName() + "_gui.xml");
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), Steinberg::kResultOk);
    BaseController* controller = host.Controller();

    std::ofstream results(resultsPath, std::ios::app);
    const std::vector<std::string> lines = Lines(ReadText(casesPath));
    // A first build, not measured, warms what every later build shares (fonts, images, caches).
    if (skip < lines.size())
    {
        size_t index = 0;
        Case warm = ReadCase(lines[skip], index);
        warm.mCellLine = "<smartcomponent title=\"warm\" x=\"0\" y=\"0\" w=\"10\" h=\"10\" />";
        warm.mCompanion.clear();
        WriteCaseGui(gallery, warm, guiPath);
        controller->LoadGUI(false);
        host.Pump();
    }
    // Writes the case's GUI file, then times its build and its paints at both sizes; negative when
    // the widget is not built.
    auto timeBuild = [&](const Case& inCase) {
        WriteCaseGui(gallery, inCase, guiPath);
        const double start = CpuMilliseconds();
        if (!controller->LoadGUI(false))
            return -1.0;
        SmartComponent* widget = controller->GetUIBuilder(0).FindComponent(inCase.mTitle);
        if (!widget)
            return -1.0;
        for (const auto& [w, h] : {std::pair<int, int>{300, 200}, {2000, 1500}})
        {
            widget->setSize(w, h);
            (void)widget->createComponentSnapshot(widget->getLocalBounds(), true, 1.0f);
        }
        return CpuMilliseconds() - start;
    };
    // Each cell's baseline built here, with its time.
    std::map<int, std::pair<Case, double>> baselines;
    for (size_t i = skip; i < lines.size(); ++i)
    {
        size_t index = 0;
        const Case c = ReadCase(lines[i], index);
        results << index << "\tstart\n" << std::flush;
        const int line = WriteCaseGui(gallery, c, guiPath);
        const double before = ResidentMegabytes();
        const double start = CpuMilliseconds();
        Outcome outcome;
        try
        {
            if (!controller->LoadGUI(false))
            {
                outcome.mStatus = "refused";
                outcome.mMessage = controller->GetUIBuilder(0).GetLastError();
            }
            else
            {
                SmartComponent* widget = controller->GetUIBuilder(0).FindComponent(c.mTitle);
                if (!widget)
                {
                    outcome.mStatus = "refused";
                    outcome.mMessage = "built without its widget";
                }
                else
                {
                    for (const auto& [w, h] : {std::pair<int, int>{300, 200}, {2000, 1500}})
                    {
                        widget->setSize(w, h);
                        const juce::Image picture = widget->createComponentSnapshot(widget->getLocalBounds(), true, 1.0f);
                        (void)picture;
                    }
                    outcome.mStatus = "built";
                    // A loaded machine may stall one run: a built case is timed again, the quicker
                    // run kept.
                    outcome.mMilliseconds = CpuMilliseconds() - start;
                    if (const double again = timeBuild(c); again >= 0.0)
                        outcome.mMilliseconds = std::min(outcome.mMilliseconds, again);
                    const auto baseline = baselines.find(c.mCell);
                    if (c.mAttribute.empty())
                        baselines[c.mCell] = {c, outcome.mMilliseconds};
                    else if (baseline != baselines.end() &&
                             outcome.mMilliseconds > baseline->second.second + TimeMarginMs())
                    {
                        // A busy machine still slows a run now and then (shared caches, memory):
                        // the baseline and the case are timed again in turn, the quickest runs
                        // compared.
                        double reference = baseline->second.second;
                        for (int round = 0; round < 3 && outcome.mMilliseconds > reference + TimeMarginMs(); ++round)
                        {
                            // Each round has the time limit of a case of its own.
                            results << index << "\tstart\n" << std::flush;
                            const double base = timeBuild(baseline->second.first);
                            if (base >= 0.0)
                                reference = std::min(reference, base);
                            const double retimed = timeBuild(c);
                            if (retimed >= 0.0)
                                outcome.mMilliseconds = std::min(outcome.mMilliseconds, retimed);
                        }
                        outcome.mReferenceMilliseconds = reference;
                    }
                }
            }
        }
        catch (const std::exception& error)
        {
            outcome.mStatus = "refused";
            outcome.mMessage = std::string("escaped: ") + error.what();
        }
        if (outcome.mStatus != "built")
            outcome.mMilliseconds =
                CpuMilliseconds() - start;
        outcome.mMegabytes = ResidentMegabytes() - before;
        host.Pump();
        results << index << '\t' << outcome.mStatus << '\t' << outcome.mMilliseconds << '\t' << outcome.mMegabytes << '\t'
                << outcome.mReferenceMilliseconds << '\t'
                << line << '\t' << OneLine(outcome.mMessage) << '\n'
                << std::flush;
    }
}

// The sweep itself, over two workers. It fails on any hang, crash, allocation failure, refusal
// that does not name the file, line, element and attribute, or case that builds slower or bigger
// than its margins; it prints the table of outcomes.
TEST(HostileGuiSweep, EveryNumberOfTheGalleryIsRefusedByNameOrBuiltWithinBounds)
{
    if (!PrepareTestDisplay())
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    const std::string gallery = ReadText(BRISQUEL_GALLERY_GUI);
    EXPECT_TRUE(TagsWithRepeatedAttributes(gallery).empty())
        << "an element repeats an attribute: " << TagsWithRepeatedAttributes(gallery).front();
    const std::vector<Case> cases = MakeCases(gallery);
    ASSERT_GT(cases.size(), 1000u);

    char pattern[] = "/tmp/hostile-sweep-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const int kWorkers = 2;
    std::vector<Worker> workers(kWorkers);
    std::vector<std::vector<size_t>> shares(kWorkers);
    // Whole cells go to one worker, so that a cell's baseline and its cases run in one process.
    for (size_t i = 0; i < cases.size(); ++i)
        shares[static_cast<size_t>(cases[i].mCell % kWorkers)].push_back(i);
    std::map<size_t, Outcome> outcomes;
    for (int w = 0; w < kWorkers; ++w)
    {
        workers[w].mCases = folder / ("cases" + std::to_string(w));
        workers[w].mResults = folder / ("results" + std::to_string(w));
        WriteCasesFile(cases, shares[w], workers[w].mCases);
        std::ofstream(workers[w].mResults).close();
        workers[w].mPid = StartWorker(workers[w]);
        ASSERT_GT(workers[w].mPid, 0);
    }
    std::vector<size_t> linesRead(kWorkers, 0);
    std::vector<std::chrono::steady_clock::time_point> lastProgress(kWorkers, std::chrono::steady_clock::now());
    std::vector<long> started(kWorkers, -1);
    int running = kWorkers;
    const auto sweepStart = std::chrono::steady_clock::now();
    while (running > 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int w = 0; w < kWorkers; ++w)
        {
            Worker& worker = workers[w];
            if (worker.mPid <= 0)
                continue;
            // Whole lines only: the worker may be writing the last one.
            std::string written = ReadText(worker.mResults);
            written.erase(written.rfind('\n') == std::string::npos ? 0 : written.rfind('\n') + 1);
            const std::vector<std::string> lines = Lines(written);
            for (size_t l = linesRead[w]; l < lines.size(); ++l)
            {
                const std::vector<std::string> parts = Split(lines[l], '\t');
                const size_t index = std::stoul(parts[0]);
                if (parts.size() > 1 && parts[1] == "start")
                {
                    started[w] = static_cast<long>(index);
                    lastProgress[w] = std::chrono::steady_clock::now();
                    continue;
                }
                if (parts.size() < 7)
                    continue;
                outcomes[index] = Outcome{parts[1], std::stod(parts[2]), std::stod(parts[3]),
                                          parts[5] + "\t" + parts[6], std::stod(parts[4])};
                started[w] = -1;
                ++worker.mSkip;
            }
            linesRead[w] = lines.size();
            int status = 0;
            const pid_t done = waitpid(worker.mPid, &status, WNOHANG);
            const bool overdue = started[w] >= 0 && std::chrono::steady_clock::now() - lastProgress[w] > kCaseTimeLimit;
            if (done == 0 && !overdue)
                continue;
            if (done == 0)
            {
                kill(worker.mPid, SIGKILL);
                waitpid(worker.mPid, &status, 0);
            }
            // A case under way when the worker ended or was stopped is a hang or a crash; the
            // worker goes on after it.
            if (started[w] >= 0)
            {
                outcomes[static_cast<size_t>(started[w])] =
                    Outcome{done == 0 ? "hang" : "crash", 0.0, 0.0,
                            done == 0 ? "over the time limit"
                                      : (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                             : "exit " + std::to_string(WEXITSTATUS(status)))};
                started[w] = -1;
                ++worker.mSkip;
            }
            if (worker.mSkip < shares[w].size())
            {
                worker.mPid = StartWorker(worker);
                lastProgress[w] = std::chrono::steady_clock::now();
            }
            else
            {
                worker.mPid = -1;
                --running;
            }
        }
    }
    const double sweepSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sweepStart).count();

    // The verdicts, against each cell's baseline.
    std::map<int, const Outcome*> baselines;
    for (const auto& [index, outcome] : outcomes)
        if (cases[index].mAttribute.empty())
            baselines[cases[index].mCell] = &outcome;
    std::map<std::string, int> table;
    std::vector<std::string> failures;
    std::set<std::string> lenient;
    int baselineFailures = 0;
    for (size_t index = 0; index < cases.size(); ++index)
    {
        const Case& c = cases[index];
        const auto found = outcomes.find(index);
        if (c.mAttribute.empty())
        {
            if (found == outcomes.end() || found->second.mStatus != "built")
            {
                ++baselineFailures;
                failures.push_back("baseline of " + c.mTitle + ": " +
                                   (found == outcomes.end() ? std::string("no outcome")
                                                            : found->second.mStatus + " " + found->second.mMessage));
            }
            continue;
        }
        const auto baseline = baselines.find(c.mCell);
        if (baseline == baselines.end() || baseline->second->mStatus != "built")
            continue;
        const std::string what = c.mTitle + " <" + c.mElement + "> " + c.mAttribute + "=\"" + c.mValue + "\"";
        if (found == outcomes.end())
        {
            failures.push_back(what + ": no outcome");
            continue;
        }
        const Outcome& o = found->second;
        std::string verdict;
        if (o.mStatus == "hang" || o.mStatus == "crash")
            verdict = o.mStatus;
        else if (o.mStatus == "refused")
        {
            const std::vector<std::string> parts = Split(o.mMessage, '\t');
            const std::string line = parts[0];
            const std::string message = parts.size() > 1 ? parts[1] : std::string();
            const std::string place = "_gui.xml:" + line + ": <";
            // The file and the cell's line with the element that holds it, and the attribute.
            const bool named = message.find(place) != std::string::npos && message.find(c.mAttribute) != std::string::npos;
            if (message.find("bad_alloc") != std::string::npos)
                verdict = "allocation failure";
            else
                verdict = named ? "refused by name" : "refused without naming";
            if (!named)
                failures.push_back(what + ": " + verdict + ": " + message);
        }
        else
        {
            const double reference =
                o.mReferenceMilliseconds >= 0.0 ? o.mReferenceMilliseconds : baseline->second->mMilliseconds;
            const bool slow = o.mMilliseconds > reference + TimeMarginMs();
            const bool big = o.mMegabytes > baseline->second->mMegabytes + kMemoryMarginMb;
            verdict = slow ? "slow" : big ? "big" : "built within bounds";
            // Not a failure: an attribute whose reader takes a text that is no number (an empty
            // value may mean the default).
            if (!slow && !big && (c.mValue == "abc" || c.mValue.empty()))
                lenient.insert("<" + c.mElement + "> " + c.mAttribute + "=\"" + c.mValue + "\"");
            if (slow || big)
                failures.push_back(what + ": " + verdict + " (" + std::to_string(o.mMilliseconds) + " ms against " +
                                   std::to_string(reference) + " ms, " + std::to_string(o.mMegabytes) + " MB)");
        }
        if (verdict == "hang" || verdict == "crash" || verdict == "allocation failure")
            failures.push_back(what + ": " + verdict + " " + o.mMessage);
        ++table[verdict];
    }
    std::cout << "Hostile GUI sweep: " << cases.size() << " cases in " << sweepSeconds << " s\n";
    std::cout << "| outcome | cases |\n|---|---|\n";
    for (const auto& [verdict, count] : table)
        std::cout << "| " << verdict << " | " << count << " |\n";
    std::cout << "| cells whose baseline does not build | " << baselineFailures << " |\n";
    std::cout << "Built from a text that is no number (" << lenient.size() << "):";
    for (const std::string& attribute : lenient)
        std::cout << ' ' << attribute;
    std::cout << '\n';
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
    fs::remove_all(folder);
}
