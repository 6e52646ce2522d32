// A still picture of the signed-in layout behind the sign-in card: markup only, no behaviour.

const BLOCK = 'rounded-md bg-muted-foreground/10';

// Line i (from 1) of the mock transcript: 80 % wide every fourth, 90 % every third, 95 % every second.
function lineWidth(i: number): string {
  if (i % 4 === 0) return '80%';
  if (i % 3 === 0) return '90%';
  if (i % 2 === 0) return '95%';
  return '100%';
}

const LINES = Array.from({ length: 28 }, (_, index) => lineWidth(index + 1));

// The picture is a layer of its own (will-change), so that the compositor blurs it. Blurred while the page's
// tiles are painted, it held up the first frame after the hand-over by about 100 ms and kept some 50 MiB in
// the web process (WebKitGTK 2.50).
export function SignInBackdrop() {
  return (
    <div
      aria-hidden="true"
      data-backdrop=""
      className="pointer-events-none absolute inset-0 flex select-none opacity-60 blur-[1.5px] will-change-transform"
    >
      <div className="flex w-[190px] shrink-0 flex-col border-r border-border/10 bg-muted/40 xl:w-[270px]">
        <div className="mt-2 flex h-16 shrink-0 items-center pl-6 [@media(min-height:750px)]:mt-5">
          <div className={`h-9 w-9 ${BLOCK}`} />
          <div className={`ml-3 hidden h-9 w-36 xl:block ${BLOCK}`} />
        </div>
        <div className="space-y-4 px-3 py-4">
          <div className={`h-11 ${BLOCK}`} />
          <div className={`h-11 ${BLOCK}`} />
          <div className={`h-11 ${BLOCK}`} />
        </div>
        <div className="mt-auto space-y-3 p-4">
          <div className={`h-14 ${BLOCK}`} />
          <div className={`h-12 ${BLOCK}`} />
        </div>
      </div>
      <div className="flex min-w-0 flex-1 flex-col bg-background px-1 pt-0.5 md:px-2 lg:px-4 [@media(min-width:1024px)_and_(min-height:750px)]:px-6 [@media(min-width:1280px)_and_(min-height:750px)]:px-8">
        <div className="grid min-h-[560px] flex-1 grid-cols-1 gap-2 md:grid-cols-2 lg:gap-3 [@media(min-width:1024px)_and_(min-height:750px)]:gap-6">
          <div className="flex flex-col gap-6 overflow-hidden rounded-lg border border-border/10 bg-muted/30">
            <div className={`h-10 shrink-0 ${BLOCK}`} />
            <div className="flex h-60 shrink-0 px-6">
              <div className="flex w-[40%] flex-col justify-between">
                <div className={`h-12 ${BLOCK}`} />
                <div className={`h-12 ${BLOCK}`} />
                <div className={`h-12 ${BLOCK}`} />
                <div className={`h-12 ${BLOCK}`} />
              </div>
              <div className="ml-8 flex-1 rounded-md border-4 border-dashed border-muted-foreground/10" />
            </div>
            <div className={`mx-6 h-16 shrink-0 ${BLOCK}`} />
            <div className={`mx-6 h-8 w-48 shrink-0 ${BLOCK}`} />
            <div className="mx-6 space-y-3">
              <div className={`h-[72px] ${BLOCK}`} />
              <div className={`h-[72px] ${BLOCK}`} />
              <div className={`h-[72px] ${BLOCK}`} />
              <div className={`h-[72px] ${BLOCK}`} />
            </div>
          </div>
          <div className="flex flex-col overflow-hidden rounded-lg border border-border/10 bg-muted/30">
            <div className="flex h-10 shrink-0">
              <div className={`w-1/2 ${BLOCK}`} />
            </div>
            <div className="flex flex-1 flex-col justify-between p-6">
              {LINES.map((width, index) => (
                <div key={index} className={`h-3 ${BLOCK}`} style={{ width }} />
              ))}
            </div>
          </div>
        </div>
        <div className="h-3 shrink-0 lg:h-5 [@media(min-width:1024px)_and_(min-height:750px)]:h-7 [@media(min-width:1280px)_and_(min-height:750px)]:h-9" />
      </div>
    </div>
  );
}
