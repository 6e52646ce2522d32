/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_SERVICE_ORIGIN?: string;
  readonly VITE_CRASH_REPORT_DSN?: string;
  readonly VITE_ANALYTICS_PROJECT_KEY?: string;
  readonly VITE_ANALYTICS_API_HOST?: string;
  readonly VITE_STARTING_PRICE?: string;
  readonly VITE_QUELLARY_TEST_HOOKS?: string;
  readonly VITE_TOP_UP_PRICE_SMALL?: string;
  readonly VITE_TOP_UP_PRICE_MEDIUM?: string;
  readonly VITE_TOP_UP_PRICE_LARGE?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
