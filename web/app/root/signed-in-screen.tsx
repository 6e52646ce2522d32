// The signed-in screen, loaded on demand: it carries the analytics SDK and every view of the dashboard, none
// of which the sign-in screen needs.
import { AppLayout } from '../frame/app-layout';
import { Dashboard } from '../frame/dashboard';
import { TitleBar } from '../frame/title-bar';
import { AppErrorBoundary, CrashReporterBoundary } from '../../shell/reporting';
import { AnalyticsProvider } from '../../shell/reporting/analytics';
import { Toaster } from '../../shell/toast';
import type { SignedInUser } from './signed-in-user';

export default function SignedInScreen({ user }: { user: SignedInUser }) {
  return (
    <CrashReporterBoundary>
      <AnalyticsProvider userId={user.userId} email={user.email} plan={user.plan}>
        <AppErrorBoundary>
          <div className="dark flex h-full flex-col overflow-hidden bg-background text-foreground">
            <TitleBar />
            <div className="min-h-0 flex-1 overflow-hidden">
              <AppLayout user={{ name: user.name, image: user.image, email: user.email }}>
                <Dashboard />
              </AppLayout>
            </div>
            <Toaster />
          </div>
        </AppErrorBoundary>
      </AnalyticsProvider>
    </CrashReporterBoundary>
  );
}
