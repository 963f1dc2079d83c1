// Loading and unloading the real Bracken.dll against the fakes' switches.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "bracken/bracken.h"
#include "core/attach.h"
#include "core/library.h"
#include "tests/testing.h"

namespace bracken::testing {
namespace {

// The exact helper calls, in order, of an attach that gets as far as reading the registry value.
// The whole text is compared, so a changed argument or a swapped step fails the tests. Cases that
// fail later expect the same text, and so does the refused value, which means the key is closed
// even when the query fails.
constexpr char kHelperCalls[] =
    "UI_GetVyFunctionTable()\n"
    "Initialize()\n"
    "OpenRegistryKey(80000002,Software\\Korvane Corp\\Common Files,20019)\n"
    "QueryRegistryString(key,Common Library,260)\n"
    "CloseRegistryKey(key)\n";

// The load test expects a count of 4, the length of this list, so the two must change together.
const char* const kClasses[] = {"GraphicBasedControl", "KorvaneGraphicWindow", "CustomBaseMainWindow",
                                "GraphicBasedControlOwnerDraw"};

// The name is appended without a separator, so the folder must end in one. The tests use this full
// path both to load the library and to ask whether it is still loaded.
std::string DllPath() { return ProgramFolder() + "Bracken.dll"; }

// Counts the listed classes that can be found through the given module and checks style and extra
// bytes of each one found. The null handle serves after an unload or a failed load, when there is
// no library handle to ask with and the count must be 0.
int RegisteredClasses(HINSTANCE module) {
    int count = 0;
    for (const char* name : kClasses) {
        WNDCLASSEXA info = {};
        // Windows reads the structure's size from this field, so it is set before the call.
        info.cbSize = sizeof info;
        if (GetClassInfoExA(module, name, &info)) {
            ++count;
            EXPECT_EQ(info.style, UINT{CS_DBLCLKS | CS_GLOBALCLASS}) << name;
            // Room for two pointer-sized values per window: 16 bytes in a 64-bit build, 8 in a
            // 32-bit one.
            EXPECT_EQ(info.cbWndExtra, static_cast<int>(2 * sizeof(LONG_PTR))) << name;
        }
    }
    return count;
}

// The names a module exports.
std::vector<std::string> Exports(HMODULE module) {
    // A module handle is the address where the image is mapped, so the headers can be read in
    // place and every relative address below is added to this base.
    auto* base = reinterpret_cast<const BYTE*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    // Without an export directory the address is 0, and going on would read the image's own header
    // as an export table.
    if (!dir.VirtualAddress) return names;
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    // Two steps of indirection: this relative address leads to an array whose entries are
    // themselves relative addresses of the names.
    auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.emplace_back(reinterpret_cast<const char*>(base + nameRvas[i]));
    }
    // A function exported by ordinal alone has no name and would be missing from the list. It
    // raises only the first count, so the comparison reveals it.
    EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames);
    return names;
}

// The fakes come first because the attach runs inside LoadLibraryA and fails without them. They
// are unloaded last, once the library has had its chance to give back its references.
TEST(AttachTest, LoadsFillsTheTableAndUnloadsCleanly) {
    Fakes fakes;
    HMODULE dll = LoadLibraryA(DllPath().c_str());
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(Exports(dll), std::vector<std::string>{"ControlInterface"});
    auto get = reinterpret_cast<ControlInterfaceProc>(reinterpret_cast<void*>(GetProcAddress(dll, "ControlInterface")));
    ASSERT_NE(get, nullptr);
    ControlEntryTable* table = get();
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->Service, nullptr);
    // Comparing addresses shows that slot zero leads to this fake's own screen data, not to an
    // equal copy.
    EXPECT_EQ(table->Service->screenInfo, &fakes.Service().screen);
    // Reads the table as a plain array of pointers, which holds only while every member is one
    // pointer wide. Slot 0 is the service, checked above.
    for (size_t slot = 1; slot < kControlEntryCount; ++slot) {
        EXPECT_NE(reinterpret_cast<void* const*>(table)[slot], nullptr) << "slot " << slot;
    }
    EXPECT_EQ(table->IsWindowEnabled, &::IsWindowEnabled);
    EXPECT_EQ(table->EnableWindow, &::EnableWindow);
    EXPECT_EQ(RegisteredClasses(dll), 4);
    EXPECT_EQ(fakes.HelperLog(), kHelperCalls);
    EXPECT_EQ(fakes.ServiceLog(), "CommonService()\nCheckVersion(0,9,1,0)\n");

    // The two versions differ only in the last word, which pins the limit there: 0,9,1,1 gives 0
    // and 0,9,1,0 gives -1. A null version is refused like a low one.
    const WORD accepted[4] = {0, 9, 1, 1}, refused[4] = {0, 9, 1, 0};
    EXPECT_EQ(table->Library_CheckVersion(accepted), 0);
    EXPECT_EQ(table->Library_CheckVersion(refused), -1);
    EXPECT_EQ(table->Library_CheckVersion(nullptr), -1);
    table->TraceStub();
    EXPECT_EQ(table->StubZero2(7, 9), 0);

    // Drops the calls made while loading, so the comparison below sees only what the unload does.
    fakes.Service().ClearLog();
    ASSERT_TRUE(FreeLibrary(dll));
    EXPECT_EQ(GetModuleHandleA(DllPath().c_str()), nullptr);
    EXPECT_EQ(RegisteredClasses(nullptr), 0);
    EXPECT_EQ(fakes.ServiceLog(), "Release()\n");
    // The library held one reference to each fake and gave it back.
    EXPECT_TRUE(fakes.helper.UnloadCompletely());
    EXPECT_TRUE(fakes.service.UnloadCompletely());
}

// One way for the attach to fail. The arrange step is a plain function pointer, so its lambdas can
// capture nothing and get all they change as arguments. A library put into other belongs to the
// test body and stays loaded during the attach.
struct FailureCase {
    const char* name;
    void (*arrange)(Fakes& fakes, std::unique_ptr<LoadedFake>& other);
    const char* helperLog;
    const char* serviceLog;
};

const FailureCase kFailures[] = {
    {"helper missing", [](Fakes& f, std::unique_ptr<LoadedFake>&) { ASSERT_TRUE(f.helper.UnloadCompletely()); },
     "(not loaded)", ""},
    {"helper without export",
     [](Fakes& f, std::unique_ptr<LoadedFake>& other) {
         // The usual helper has to go first, so that the attach can meet only the one without the
         // export. The expected log still asks the usual helper, hence "(not loaded)".
         ASSERT_TRUE(f.helper.UnloadCompletely());
         other = std::make_unique<LoadedFake>("noexport\\VyCommonLib.dll");
     },
     "(not loaded)", ""},
    {"helper table NULL", [](Fakes& f, std::unique_ptr<LoadedFake>&) { f.Helper().nullTable = 1; },
     "UI_GetVyFunctionTable()\n", ""},
    {"key refused", [](Fakes& f, std::unique_ptr<LoadedFake>&) { f.Helper().refuseKey = 1; },
     "UI_GetVyFunctionTable()\nInitialize()\n"
     "OpenRegistryKey(80000002,Software\\Korvane Corp\\Common Files,20019)\n",
     ""},
    {"value refused", [](Fakes& f, std::unique_ptr<LoadedFake>&) { f.Helper().refuseValue = 1; }, kHelperCalls, ""},
    {"service missing",
     [](Fakes& f, std::unique_ptr<LoadedFake>&) {
         // The registry value is the path of the service library, so the query succeeds and the
         // failure comes one step later, when that path is loaded.
         strcpy(f.Helper().registryValue, (ProgramFolder() + "fakes\\NoSuchService.dll").c_str());
     },
     kHelperCalls, ""},
    {"service without export",
     [](Fakes& f, std::unique_ptr<LoadedFake>& other) {
         other = std::make_unique<LoadedFake>(fakes::kFakeNoServiceName, "FakeServiceControl");
         strcpy(f.Helper().registryValue, other->path().c_str());
     },
     kHelperCalls, ""},
    {"service table NULL", [](Fakes& f, std::unique_ptr<LoadedFake>&) { f.Service().nullTable = 1; }, kHelperCalls,
     "CommonService()\n"},
    {"service version refused", [](Fakes& f, std::unique_ptr<LoadedFake>&) { f.Service().refuseVersion = 1; },
     kHelperCalls, "CommonService()\nCheckVersion(0,9,1,0)\n"},
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AttachFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AttachFailureTest, FailsTheLoadAndReleasesWhatWasTaken) {
    const FailureCase& c = GetParam();
    Fakes fakes;
    std::unique_ptr<LoadedFake> other;
    c.arrange(fakes, other);
    // A failed ASSERT inside an arrange lambda leaves only that lambda, so the test has to stop
    // itself here.
    if (::testing::Test::HasFatalFailure()) return;

    EXPECT_EQ(LoadLibraryA(DllPath().c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleA(DllPath().c_str()), nullptr);
    EXPECT_EQ(RegisteredClasses(nullptr), 0);
    EXPECT_EQ(fakes.HelperLog(), c.helperLog);
    // No Release without a table.
    EXPECT_EQ(fakes.ServiceLog(), c.serviceLog);
    // Every outside library freed exactly once: the test's own reference is
    // the last one.
    if (fakes.helper.module()) {
        // The cases that took the helper away have already unloaded it, and there is nothing left
        // to free.
        EXPECT_TRUE(fakes.helper.UnloadCompletely());
    }
    EXPECT_TRUE(fakes.service.UnloadCompletely());
    if (other) {
        EXPECT_TRUE(other->UnloadCompletely());
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "helper missing"
// becomes "helper_missing". The names must also stay distinct after the change.
INSTANTIATE_TEST_SUITE_P(Switches, AttachFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The cast matters because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// Calls the core directly with the program's own handle, so the table can be inspected after a
// refused attach, which a failed library load would not allow.
TEST(CoreAttachTest, SlotZeroIsSetOnlyByASuccessfulAttach) {
    Fakes fakes;
    fakes.Service().refuseVersion = 1;
    EXPECT_FALSE(Attach(GetModuleHandleA(nullptr)));
    EXPECT_EQ(EntryTable()->Service, nullptr);
    EXPECT_NE(EntryTable()->Control_Create, nullptr);  // the other slots are filled first
    // Detaching after a refused attach must not release the service: the log at the end has one
    // Release, after the second attach.
    Detach();
    fakes.Service().refuseVersion = 0;
    ASSERT_TRUE(Attach(GetModuleHandleA(nullptr)));
    EXPECT_EQ(EntryTable()->Service->screenInfo, &fakes.Service().screen);
    Detach();
    EXPECT_EQ(EntryTable()->Service, nullptr);
    EXPECT_EQ(fakes.ServiceLog(),
              "CommonService()\nCheckVersion(0,9,1,0)\nCommonService()\nCheckVersion(0,9,1,0)\nRelease()\n");
}

}  // namespace
}  // namespace bracken::testing
