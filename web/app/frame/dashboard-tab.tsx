import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';

/** The dashboard's capture tabs: file upload, microphone recorder, system-audio recorder. */
export type DashboardTab = 'upload' | 'microphone' | 'systemAudio';

export interface DashboardTabValue {
  activeTab: DashboardTab;
  setActiveTab: (tab: DashboardTab) => void;
}

/** A narrow window (a phone-sized view) opens on the microphone; every other on the file upload. */
export function initialDashboardTab(width: number, height: number): DashboardTab {
  const narrow = width < 768 || (width < 900 && height < 500);
  return narrow ? 'microphone' : 'upload';
}

const DashboardTabContext = createContext<DashboardTabValue | null>(null);

/** Holds the active capture tab that the sidebar sets and the dashboard follows; resizing never changes it. */
export function DashboardTabProvider({ children }: { children: ReactNode }) {
  const [activeTab, setActiveTab] = useState<DashboardTab>(() => initialDashboardTab(window.innerWidth, window.innerHeight));
  const value = useMemo(() => ({ activeTab, setActiveTab }), [activeTab]);
  return <DashboardTabContext.Provider value={value}>{children}</DashboardTabContext.Provider>;
}

export function useDashboardTab(): DashboardTabValue {
  const value = useContext(DashboardTabContext);
  if (!value) throw new Error('useDashboardTab must be used within DashboardTabProvider');
  return value;
}
