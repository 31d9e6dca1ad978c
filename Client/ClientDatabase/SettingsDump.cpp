/*
 * Turns two settings object graphs into plain text that can be compared line by line. Both public
 * functions walk their root through const accessors and feed a local line collector, whose text
 * they return at the end. The line order is the order of the calls, so moving a call changes the
 * output for the same data. A settings object that is absent leaves one line ending in "none"
 * where its fields would be, and its children are not visited. Colours go out in hexadecimal,
 * counts and positions in decimal.
 */
#include "SettingsDump.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "AppOptions.h"
#include "ClientDatabaseRoot.h"
#include "DesktopLayouts.h"
#include "DisplayOptions.h"
#include "PrintingOptions.h"
#include "ProfileOptions.h"

namespace {

// The helpers all end in add(), directly or through one another, so the shape of a line is decided
// in one place.
class Lines {
public:
  // Uses the stream's own formatting: a bool comes out as 0 or 1, and a std::uint8_t would come
  // out as a character. Byte-sized values therefore need int(), std::to_string or hex() first.
  template <class T>
  void add(const std::string& name, const T& value) {
    fOut << name << ' ' << value << '\n';
  }
  // Takes a 32-bit value, so a flag byte is widened before printing: 0x77 becomes 0x00000077. The
  // ten characters and the terminator fit in the buffer.
  void hex(const std::string& name, std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
    add(name, text);
  }
  // Two lower-case digits per byte in memory order, without separators, so 16 bytes give 32
  // characters. Leading zeros are kept, which keeps the length fixed.
  void bytes(const std::string& name, const std::uint8_t* data, int n) {
    std::string text;
    char two[4];
    for (int i = 0; i < n; ++i) {
      std::snprintf(two, sizeof two, "%02x", data[i]);
      text += two;
    }
    add(name, text);
  }
  // An empty vector gives "[]" and a single 0x111 gives "[0x000111]". Six digits are a minimum,
  // not a limit: a value above 0xFFFFFF prints in full. The cast to unsigned lets 16-bit and
  // 32-bit elements share the same formats.
  template <class Vector>
  void list(const std::string& name, const Vector& v, bool asHex) {
    std::string text = "[";
    char item[16];
    for (unsigned i = 0; i < v.size(); ++i) {
      std::snprintf(item, sizeof item, asHex ? "0x%06X" : "%u", unsigned(v[i]));
      text += (i ? " " : "") + std::string(item);
    }
    add(name, text + "]");
  }
  void font(const std::string& name, const DisplayFont& f) {
    const FontDescription d = f.font();
    add(name + ".name", d.name);
    hex(name + ".colour", f.colour);
    add(name + ".height", f.height);
    add(name + ".style", int(f.style));
  }
  // Writes a single "none" line for a null pointer. Otherwise the three print switches become
  // adjoining digits in the order date and time, user name, page number, so "101" means date and
  // page number without the user name.
  void headerFooter(const std::string& name, const DBPageHeaderFooter* hf) {
    if (!hf) return add(name, "none");
    add(name + ".flags", std::to_string(hf->printDateTime()) + std::to_string(hf->printUserName()) +
                             std::to_string(hf->printPageNumber()));
    add(name + ".alignment", int(hf->alignment()));
    // A null c_str() is replaced by an empty string, since streaming a null character pointer is
    // undefined.
    add(name + ".text", hf->customText().c_str() ? hf->customText().c_str() : "");
    add(name + ".font", hf->font().faceName + "/" + std::to_string(hf->font().height));
    hex(name + ".colour", static_cast<std::uint32_t>(hf->color()));
    add(name + ".creditLine", hf->printsProductLine());
    // The two extra switches exist on the variant class alone. For a plain header or footer the
    // line is left out altogether, so its presence also shows which kind of object was read back.
    if (auto* v = dynamic_cast<const DBVariantPageHeaderFooter*>(hf))
      add(name + ".nameFilter", std::to_string(v->printName()) + std::to_string(v->printFilters()));
  }
  // Expands one page set under a common prefix. A missing header or footer still leaves its own
  // "none" line, but missing paper leaves no line at all.
  void page(const std::string& name, const DBPageProperties* p) {
    if (!p) return add(name, "none");
    headerFooter(name + ".header", p->header());
    headerFooter(name + ".footer", p->footer());
    if (const DBPaperProperties* paper = p->paper()) {
      add(name + ".paper", std::to_string(paper->paperSize()) + "/" + std::to_string(paper->orientation()));
      // The unit is part of the value, for example "10 20 30 40 metric", so a lost unit flag shows
      // up even when the four numbers agree.
      add(name + ".margins", std::to_string(paper->margin(0)) + " " + std::to_string(paper->margin(1)) + " " +
                                 std::to_string(paper->margin(2)) + " " + std::to_string(paper->margin(3)) +
                                 (paper->metricMargins() ? " metric" : " inch"));
    }
  }
  std::string text() const { return fOut.str(); }

private:
  std::ostringstream fOut;
};

}  // namespace

std::string describeAppOptions(const AppOptions& options) {
  Lines out;
  out.hex("AppOptions.fFlags", options.flags());
  out.add("AppOptions.fLastUser", options.lastUser());
  out.add("AppOptions.fProfiles.count", options.profileCount());
  // Profiles are listed in stored order with the index in the name, so two databases holding the
  // same profiles in another order compare as different.
  for (std::uint32_t i = 0; i < options.profileCount(); ++i) {
    const UserProfile* p = options.profileAt(i);
    const std::string name = "AppOptions.fProfiles[" + std::to_string(i) + "]";
    out.add(name + ".fName", p->userName());
    out.add(name + ".fAccountId", p->accountId());
  }
  if (const NetworkOptions* n = options.networkOptions()) {
    out.add("NetworkOptions.fFirstConnectDone", n->firstConnectDone());
    out.add("NetworkOptions.fConnectionType", int(n->storedConnectionType()));
    out.add("NetworkOptions.fNetBiosName", n->netBiosName());
    out.add("NetworkOptions.fNetBiosPort", n->netBiosPort());
    out.add("NetworkOptions.fTcpHost", n->tcpHost());
    out.add("NetworkOptions.fTcpPort", n->tcpPort());
    out.add("NetworkOptions.fHttpHost", n->httpHost());
    out.add("NetworkOptions.fHttpPort", n->httpPort());
    out.add("NetworkOptions.fProxyHost", n->proxyHost());
    out.add("NetworkOptions.fProxyPort", n->proxyPort());
    out.add("NetworkOptions.fUseProxy", n->useProxy());
    out.add("NetworkOptions.fHasClientUUID", n->hasClientUuid());
    out.add("NetworkOptions.fHasServerUUID", n->hasServerUuid());
    // The raw bytes are printed in storage order rather than as a grouped UUID, and they appear
    // even when the matching "has" flag above is 0.
    out.bytes("NetworkOptions.fServerUuid", n->serverUuid(), 16);
    out.bytes("NetworkOptions.fClientUuid", n->clientUuid(), 16);
    out.add("NetworkOptions.fCertificateId", n->certificateId());
  } else {
    // The line carries the owner's field name, because there is no NetworkOptions object to name.
    out.add("AppOptions.fNetworkOptions", "none");
  }
  return out.text();
}

std::string describeProfileRoot(const ClientDatabaseRoot& root) {
  Lines out;
  out.add("ClientDatabaseRoot.fCommonRoot", root.common() ? "set" : "none");
  // Both arms are strings, so an existing but empty list gives "0" and can be told from a missing
  // list, which gives "none".
  out.add("ClientDatabaseRoot.fLocalProjectList.count",
          root.localProjectList() ? std::to_string(root.localProjectList()->count()) : "none");
  out.add("ClientDatabaseRoot.fCertificate", root.certificate() ? "set" : "none");
  out.add("ClientDatabaseRoot.fLegacyCacheId", root.legacyCacheId());
  out.add("ClientDatabaseRoot.fCreatedByBuild", root.createdByBuild());
  out.add("ClientDatabaseRoot.fLastAccessBuild", root.lastAccessBuild());

  if (const DisplayOptions* d = root.displayOptions()) {
    out.font("DisplayOptions.fGroupFont", d->groupFont());
    out.font("DisplayOptions.fTaskFont", d->taskFont());
    out.font("DisplayOptions.fHeaderFont", d->headerFont());
    out.font("DisplayOptions.fCalendarFont", d->calendarFont());
    out.hex("DisplayOptions.fGridFlags", d->gridFlags());
    out.hex("DisplayOptions.fGridFlags2", d->gridFlags2());
    out.hex("DisplayOptions.fTaskColour", d->taskColour());
    // Runs over the fixed number of column slots, not over the stored fColumnCount printed below,
    // so slots beyond that count are compared too.
    for (int i = 0; i < int(DisplayOptions::kColumnCount); ++i) {
      const DisplayColumn& c = d->column(i);
      // Width, position and shown state, in that order.
      out.add("DisplayOptions.fColumns[" + std::to_string(i) + "]",
              std::to_string(c.width) + " " + std::to_string(c.position) + " " + std::to_string(c.shown));
    }
    out.add("DisplayOptions.fColumnCount", d->columnCount());
    out.add("DisplayOptions.fProjectViewIndex", d->projectViewIndex());
    out.list("DisplayOptions.fLevelColours", d->levelColours(), true);
    out.list("DisplayOptions.fGanttStateColours", d->ganttStateColours(), true);
    out.add("DisplayOptions.fMarkReadSeconds", d->markReadSeconds());
    out.font("DisplayOptions.fChangedItemFont", d->changedItemFont());
    out.list("DisplayOptions.fTaskStateColours", d->taskStateColours(), true);
  } else {
    out.add("ClientDatabaseRoot.fDisplayOptions", "none");
  }

  // The reserved fields of ProfileOptions are not printed, so a difference in them does not show
  // in the text.
  if (const ProfileOptions* p = root.profileOptions()) {
    out.add("ProfileOptions.fGoOfflineMs", p->goOfflineMs());
    out.hex("ProfileOptions.fConnectFlags", p->connectFlags());
    out.add("ProfileOptions.fRefreshMinutes", p->refreshMinutes());
    out.hex("ProfileOptions.fBehaviourFlags", p->behaviourFlags());
    out.hex("ProfileOptions.fDesktopFlags", p->desktopFlags());
    out.hex("ProfileOptions.fStateFlags", p->stateFlags());
    out.hex("ProfileOptions.fViewFlags", p->viewFlags());
    if (const TodoListOptions* t = p->todoListOptions()) {
      // The default lime 0x00FF00 appears here as 0x0000FF00, because hex() pads to eight digits
      // while list() pads to six.
      out.hex("TodoListOptions.fNotificationColour", t->notificationColour());
      out.hex("TodoListOptions.fApprovalColour", t->approvalColour());
      out.add("TodoListOptions.fTodoViewIndex", t->todoViewIndex());
    } else {
      out.add("ProfileOptions.fTodoListOptions", "none");
    }
    if (const PrintingOptions* pr = p->printing()) {
      out.page("PrintingOptions.fProjectPage", pr->projectPage());
      out.page("PrintingOptions.fTodoPage", pr->todoPage());
      out.page("PrintingOptions.fTimesheetPage", pr->timesheetPage());
      out.page("PrintingOptions.fReportPage", pr->reportPage());
      out.page("PrintingOptions.fApprovalsPage", pr->approvalsPage());
    } else {
      out.add("ProfileOptions.fPrinting", "none");
    }
  } else {
    out.add("ClientDatabaseRoot.fProfileOptions", "none");
  }

  if (const ProfileDesktop* desk = root.profileDesktop()) {
    out.add("ProfileDesktop.fSavedForms.count", desk->savedForms().size());
    // Tells whether the vector owns its forms, which the count alone would not reveal.
    out.add("ProfileDesktop.fSavedForms.owning", desk->savedForms().isOwner());
    if (const MainFormDisplayOptions* m = desk->mainForm()) {
      const FormBounds b = m->bounds();
      // State, top, left, height and width, then the menu flags in decimal: a form in state 0 at
      // top 1, left 2, height 3, width 4 with flags 3 gives "0 1 2 3 4 flags 3".
      out.add("ProfileDesktop.fMainForm", std::to_string(b.windowState) + " " + std::to_string(b.top) + " " +
                                              std::to_string(b.left) + " " + std::to_string(b.height) + " " +
                                              std::to_string(b.width) + " flags " + std::to_string(m->menuFlags()));
    } else {
      out.add("ProfileDesktop.fMainForm", "none");
    }
    // Both lists are printed in decimal and in stored order.
    out.list("ProfileDesktop.fRecentProjects", desk->recentProjects(), false);
    out.list("ProfileDesktop.fListViewStyles", desk->listViewStyles(), false);
    if (const OrgStructViewState* o = desk->orgStructState()) {
      out.list("OrgStructViewState.fExpanded", o->expanded(), false);
      out.add("OrgStructViewState.fSelectedId", o->selectedId());
      out.add("OrgStructViewState.fActivePage", o->activePage());
    } else {
      out.add("ProfileDesktop.fOrgStructState", "none");
    }
  } else {
    out.add("ClientDatabaseRoot.fDesktop", "none");
  }
  return out.text();
}
