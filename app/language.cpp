// Applying a language to the main window, and the language menu.
#include "app/language.h"

#include "app/app_context.h"
#include "device/identity_queries.h"

namespace tessary {

LanguageState ApplyLanguage(AppContext& ctx, const std::filesystem::path& program_dir) {
  LanguageState state;
  state.language = ctx.DeviceInfo.Language;
  state.checked_item = LanguageItemFor(state.language);

  // Read once: every text and caption below comes from this copy.
  const ProfileFile profile(LanguageFilePath(program_dir, state.language));
  LoadLanguageTexts(profile, ctx.Texts, ctx.DeviceInfo.AppVersion);
  if (profile.refused()) {
    ctx.log.LogStamped("language file " + profile.load_error() + ": the built-in texts are used",
                       LogColour::Error);
  }
  state.title = ctx.Texts.MainSoftWareInfo;
  ctx.ChipSearch.ResultPrefix = ctx.Texts.ChipSearchFound;
  ctx.ChipSearch.ResultSuffix = ctx.Texts.ChipSearchFoundCount;

  if (ctx.link.LinkOpen()) {
    const std::string& online = RunsBootLoader(ctx.DeviceInfo) ? ctx.Texts.DevConStaBootLoader
                                                               : ctx.Texts.DevConStaOnline;
    state.status_panels = {online + ": " + ctx.DeviceInfo.DevName,
                           ctx.Texts.DevConVersion + ctx.DeviceInfo.FirmVer};
  } else {
    state.status_panels = {ctx.Texts.DevConStaOffline, ""};
  }
  ctx.SetStatusPanel(0, state.status_panels[0]);
  ctx.SetStatusPanel(1, state.status_panels[1]);

  state.captions = ComputeMainWindowCaptions(profile);
  // The socket mode the operator chose stays, shown and used alike; only
  // its captions change.
  state.socket_item_index = ctx.Window.SocketTypeIndex;
  ctx.panel.MainWindowStateChanged();
  return state;
}

LanguageState ChooseLanguage(AppContext& ctx, std::int32_t language,
                             const std::filesystem::path& program_dir) {
  ctx.DeviceInfo.Language = language;
  LanguageState state = ApplyLanguage(ctx, program_dir);
  state.uncheck_others = true;
  // Only the Skar programmer shows texts of its own.
  if (ctx.link.LinkOpen() && ctx.DeviceInfo.DevName.starts_with("Skar")) {
    // Only the programmer's own display uses it; nothing to recover.
    static_cast<void>(SendProgrammerLanguage(ctx.link, language));
  }
  return state;
}

}  // namespace tessary
