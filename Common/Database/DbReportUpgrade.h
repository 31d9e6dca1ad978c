// The build-specific upgrade steps of the report designs reach their
// fields through here.
#pragma once

#include "DbReport.h"

struct ReportUpgrade {
  static Vexil::Sync::SyncPtrVector<SummaryReportElem, 1>& elements(SummaryReportDesign* d) { return d->fElements; }
  static Vexil::Odb::OdbObjPtr<Vexil::Sync::SyncGroupId, 0>& elementGroup(SummaryReportDesign* d) {
    return d->fElementGroup;
  }
  static IterReportDesign& design(IterReportDesign* d) { return *d; }
  static void setNewDesignStyle(IterReportDesign* d) {
    d->fTotalFont.setDefaultGuiFont();
    d->fTotalColor = 0xFFFFFF;
    d->fShowTotalRow = 1;
  }
  static std::uint16_t& kind(IterReportDesignColumn* c) { return c->fFirst; }
  static Vexil::Odb::OdbString& caption(IterReportDesignColumn* c) { return c->fFirstText; }
  static std::uint8_t& flags(IterReportDesignColumn* c) { return c->fByte; }
  static std::uint32_t& fieldIndex(IterReportDesignColumn* c) { return c->fLong; }
  static Vexil::Odb::OdbString& formula(IterReportDesignColumn* c) { return c->fSecondText; }
};
