/**
 * Named arguments without the ones the caller left out, so that the host sees only the keys that were given
 * (a key with no value would reach it as null, which is not the same as an absent option).
 */
export function definedArgs(args: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(args).filter(([, value]) => value !== undefined));
}
