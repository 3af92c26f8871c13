#pragma once

// The help topics the program opens, each the name of its page help/<topic>.html: the one list the
// code names them from. tools/check-help reads the topics from this file, and the help test
// checks that every topic in All has its page.
namespace HelpTopics {

// Help > Contents, the Help toolbar button, the help window's Contents.
inline constexpr const char* Contents = "12036";
// Help > Chapters.
inline constexpr const char* StepByStep = "12069";
inline constexpr const char* Introduction = "8B4Q4N";
inline constexpr const char* HowTo = "8P4G3F";
inline constexpr const char* MainMenu = "7G6Q5A";
inline constexpr const char* InterfaceTopics = "6D2A1H";
// Help > Release Notes.
inline constexpr const char* ReleaseNotesInterface = "12067";
inline constexpr const char* ReleaseNotesType = "12068";
inline constexpr const char* ReleaseNotesPlatform = "12033";
// The windows' Help buttons.
inline constexpr const char* TargetConnection = "12037";
inline constexpr const char* CollectorConfiguration = "12042";
inline constexpr const char* AutomatedImport = "12044";
inline constexpr const char* AdvancedConfiguration = "12045";
inline constexpr const char* ServiceControl = "12047";
inline constexpr const char* ServiceActivity = "12049";
inline constexpr const char* ChangeConfigPassword = "12055";
inline constexpr const char* AskConfigPassword = "12056";
inline constexpr const char* SuperUserLogin = "12057";
inline constexpr const char* DateRange = "12058";
inline constexpr const char* PickVariables = "12059";
inline constexpr const char* SourceConfiguration = "12096";
// Unit conversion and the source input cache share their page.
inline constexpr const char* UnitConversion = "12132";
inline constexpr const char* LastRunDates = "12213";
inline constexpr const char* AdditionalInfo = "12598";
inline constexpr const char* RunHistory = "RUNHISTORY";
inline constexpr const char* WritePlan = "WRITEPLAN";
inline constexpr const char* ExplainValue = "EXPLAINVALUE";
// The Help button of the box that says the configuration's version does not match.
inline constexpr const char* VersionValidation = "12230";

inline constexpr const char* All[] = {
    Contents,
    StepByStep,
    Introduction,
    HowTo,
    MainMenu,
    InterfaceTopics,
    ReleaseNotesInterface,
    ReleaseNotesType,
    ReleaseNotesPlatform,
    TargetConnection,
    CollectorConfiguration,
    AutomatedImport,
    AdvancedConfiguration,
    ServiceControl,
    ServiceActivity,
    ChangeConfigPassword,
    AskConfigPassword,
    SuperUserLogin,
    DateRange,
    PickVariables,
    SourceConfiguration,
    UnitConversion,
    LastRunDates,
    AdditionalInfo,
    RunHistory,
    WritePlan,
    ExplainValue,
    VersionValidation,
};

} // namespace HelpTopics
