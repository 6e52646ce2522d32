// The markdown renderer for tests that count its parses: the real one with a remark plug-in more, which counts
// each parse; given the same list of plug-ins for the same list, as the renderer parses again for a new one.
import type { HooksOptions, Options } from 'react-markdown';

type ReactMarkdown = typeof import('react-markdown');

export function countingMarkdown(real: ReactMarkdown, counted: () => void, before: () => void = () => {}): ReactMarkdown {
  const counting = () => () => void counted();
  const lists = new WeakMap<object, NonNullable<Options['remarkPlugins']>>();
  return {
    ...real,
    MarkdownHooks: (props: HooksOptions) => {
      before();
      const plugins = props.remarkPlugins ?? [];
      if (!lists.has(plugins)) lists.set(plugins, [...plugins, counting]);
      return real.MarkdownHooks({ ...props, remarkPlugins: lists.get(plugins) ?? null });
    },
  };
}
