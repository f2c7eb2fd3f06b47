function sketch = drawElements(imageSize, orient, x, y, symbols)
% DRAWELEMENTS  Elements drawn with their symbols, as Tavrin1 draws them.
%   sketch = drawElements(imageSize, orient, x, y, symbols) starts from
%   zeros of imageSize and stamps, for every k, the symbol of orientation
%   orient(k) (0-based; symbols as tavrinCore('elementSymbols', opts)
%   makes them) centred on row x(k) and column y(k), keeping the larger
%   value at every pixel. On
%   the elements of a template this gives Tavrin1's templateSketch exactly.
%   Entries that are NaN are skipped; symbols are clipped at the border.
sketch = zeros(imageSize);
h = (size(symbols{1}, 1) - 1) / 2;
for k = 1:numel(orient)
  if isnan(orient(k))
    continue;
  end
  rows = max(1, x(k) - h):min(imageSize(1), x(k) + h);
  cols = max(1, y(k) - h):min(imageSize(2), y(k) + h);
  symbol = symbols{orient(k) + 1}(rows - x(k) + h + 1, cols - y(k) + h + 1);
  sketch(rows, cols) = max(sketch(rows, cols), symbol);
end
end
