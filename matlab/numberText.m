function text = numberText(v)
% NUMBERTEXT  The shortest decimal text that reads back to the same double.
%   text = numberText(v) tries 15, 16 and then 17 significant digits; 17
%   always read back exactly. A value that is not finite gives 'null', as
%   JSON has no NaN or Inf.
if ~isfinite(v)
  text = 'null';
  return;
end
for digits = 15:17
  text = sprintf('%.*g', digits, v);
  if str2double(text) == v
    return;
  end
end
end
