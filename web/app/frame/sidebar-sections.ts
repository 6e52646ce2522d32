import { Mic, Monitor, Upload, type LucideIcon } from 'lucide-react';

import type { DashboardTab } from './dashboard-tab';

export interface SidebarItem {
  title: string;
  /** The label below 1280 px of window width. */
  shortTitle?: string;
  tabId: DashboardTab;
  icon: LucideIcon;
}

export interface SidebarSection {
  title: string;
  items: SidebarItem[];
}

export const SIDEBAR_SECTIONS: readonly SidebarSection[] = [
  {
    title: 'Transcribe:',
    items: [
      { title: 'Files (audio/video)', shortTitle: 'Files (media)', tabId: 'upload', icon: Upload },
      { title: 'Microphone audio', tabId: 'microphone', icon: Mic },
      { title: 'Live recording', tabId: 'systemAudio', icon: Monitor },
    ],
  },
];
